#pragma once
// The game's scenes, built from code and the data in assets/.
#include <string>

#include "platform/json_reader.h"

namespace Calvora::Scenes {

struct SceneOptions {
    // Where the assets live; the program's assets folder by default.
    std::string assetsDir;
};

// Reads game.json, world.json and player.json and registers "Game" (and the scenes around it) with
// the live runtime. Dropped entries are logged; a file that is refused fails with one line per
// problem, each naming the file, the path inside it and what was expected, and the game must not
// start.
Engine::Status RegisterScenes(const SceneOptions& options);

struct WorldConfig;
// Builds a game scene on the world given: "Game" on the program's world, a bundle's street on its own.
void BuildGameScene(const WorldConfig& world);

struct PlayerTunables;
// The auto's values as the registered scenes read them (the built-in ones before).
const PlayerTunables& GamePlayerTunables();

}  // namespace Calvora::Scenes
