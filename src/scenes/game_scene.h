#pragma once
// The game's scenes, built from code and the data in assets/.
#include <string>

namespace Calvora::Scenes {

struct SceneOptions {
    // Where assets/ lives; the build's own copy by default.
    std::string assetsDir;
};

// Registers "Game" (and the scenes around it) with the live runtime.
void RegisterScenes(const SceneOptions& options);

}  // namespace Calvora::Scenes
