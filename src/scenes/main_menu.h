#pragma once
// The long-lived main menu: built once by the Boot scene and kept across loads. Its panel is the
// screen "MainMenu", which navigation events show and hide; the controller sits on the canvas above
// it, so it keeps listening to the bridge while a run is played.
namespace Calvora {
class KeldBridgeUI;
}

namespace Calvora::Scenes {

KeldBridgeUI* BuildMainMenu();

}  // namespace Calvora::Scenes
