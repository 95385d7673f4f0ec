#pragma once
// The look of the "GameOver" popup beyond its data: its badge drawn as a finish flag and the saved
// life as a heart.
namespace Calvora::Scenes {

void RegisterGameOverLook();

}  // namespace Calvora::Scenes
