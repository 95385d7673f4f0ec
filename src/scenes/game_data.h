#pragma once
// The screens' data in assets/game.json: sorting layers, UI looks (sprites), popups and navigation
// routes. Sorting layers are a setting: a bad list refuses the file. A bad sprite, popup or route is
// skipped with a warning naming it.
namespace Engine::Json {
class Document;
}

namespace Calvora::Scenes {

// Applies the file to the engine's registries; problems go to `file`.
void ReadGameData(Engine::Json::Document& file);

}  // namespace Calvora::Scenes
