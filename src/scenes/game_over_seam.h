#pragma once
// Until the services bridge takes the game-over choices, this shows them itself: the "GameOver"
// popup with the score, home and restart.
namespace Calvora::Scenes {

// Installs the stand-in unless something already takes the game-over choices.
void InstallGameOverStandIn();

}  // namespace Calvora::Scenes
