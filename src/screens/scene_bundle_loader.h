#pragma once
// Lets a small start scene fetch scenes the program does not carry. The address `url` serves a
// bundle's manifest (screens/bundle_manifest.h) with its files beside it. While they download the
// loading screen is up, its bar and text following the bytes received; each file is checked against
// its size and SHA-256 before anything reads it and kept in the cache folder
// (screens/bundle_cache.h). Only when every file is there and checked does `registerScenes` turn
// them into scenes, and the bundle's scenes load in list order, each replacing the current one.
//
// When the manifest cannot be fetched, the manifest and files last loaded from `url` are taken from
// the cache, so a bundle once loaded plays offline. Any other failure (a file refused, cut short or
// unobtainable, a bad manifest, scenes that cannot be made) leaves the loading screen up with the
// reason on it and in the log, and loads nothing; nothing retries.
//
// The loader keeps the bundle once it has loaded, and stays across the scene loads (with a top-level
// loading screen, which it hides once the last scene is in).
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"
#include "platform/ui_image.h"
#include "screens/bundle_manifest.h"

namespace Calvora::Utils {

// A bundle's checked files: name to bytes.
using BundleContents = std::map<std::string, std::string>;
// Makes the bundle's scenes and registers them by their names; a failure registers none.
using BundleSceneMaker = std::function<Engine::Status(const BundleManifest&, const BundleContents&)>;

class SceneBundleLoader : public Engine::Component {
public:
    // Settings.
    std::string url;
    Engine::GameObject* loadingScreen = nullptr;
    // On the loading screen; may be null.
    Engine::UI::Image* progressBar = nullptr;
    Engine::UI::Text* statusText = nullptr;
    // Where downloaded bundles are kept; empty keeps nothing.
    std::filesystem::path cacheFolder;
    BundleSceneMaker registerScenes;

    // Load `sceneName`, replacing the current scene; a name the program lacks is logged as an error.
    void LoadBundleScene(const std::string& sceneName);

    // The loaded bundle, kept after it loaded.
    const std::optional<BundleManifest>& Bundle() const { return bundle_; }
    // The names of its scenes in load order; empty until it loaded.
    const std::vector<std::string>& BundleScenes() const { return scenes_; }
    // Why the bundle did not load, as the loading screen shows it; empty while all goes well.
    const std::string& Failure() const { return failure_; }
    // True when the bundle came from the cache because its address could not be reached.
    bool LoadedFromCache() const { return fromCache_; }

    void Awake() override;
    void Start() override;

private:
    Engine::Routine DownloadScene();
    Engine::Routine LoadScenes();
    void ShowProgress(std::size_t received, std::size_t total);
    void Refuse(const std::string& reason);

    std::optional<BundleManifest> bundle_;
    std::vector<std::string> scenes_;
    std::string failure_;
    bool fromCache_ = false;
};

}  // namespace Calvora::Utils
