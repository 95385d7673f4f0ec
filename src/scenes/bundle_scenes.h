#pragma once
// Scenes that come in a downloaded bundle, and the start scene that fetches them.
#include <filesystem>
#include <string>

#include "platform/result.h"
#include "screens/scene_bundle_loader.h"

namespace Calvora::Scenes {

// The roles of a bundle scene's files that this program reads: "world", a world file in the shape
// of assets/world.json (tunables, wave data, templates and the sprites they draw); "popups", popup
// templates in the shape of assets/game.json's "popups"; "pages", how-to-play pages in the shape of
// its "howToPlayPages", each picture a sprite of the program or of the world file. Each such scene
// is a street played like "Game" on that world; its sprites stand in for the program's own only
// while it is built, its templates and pages while it is the scene, so the program's scenes keep
// their look and words. Every scene is read before any is registered: a scene with a file refused,
// or an unknown role, registers none.
Engine::Status RegisterBundleScenes(const Utils::BundleManifest& manifest,
                                    const Utils::BundleContents& contents);

struct BundleStartOptions {
    // The address of the bundle's manifest.
    std::string url;
    // Where downloaded bundles are kept (the data folder's "bundles").
    std::filesystem::path cacheFolder;
};

// Registers the start scene "Loading": the loading screen with its bar and text, and the loader
// that fetches the bundle at `url` and loads its scenes.
void RegisterBundleStartScene(const BundleStartOptions& options);

}  // namespace Calvora::Scenes
