#pragma once
// Lets a small start scene fetch the game's scenes from a web address. The bundle at `url` is a
// JSON manifest naming scenes of this build in load order (screens/bundle_manifest.h). While it is fetched
// and its scenes load, the loading screen is up and its bar fills: a share for the manifest, then one per
// scene loaded. The loader and a top-level loading screen stay across those loads and go once the last one is
// done. A failed download, a manifest that is not of that shape, or one naming a scene this build lacks, logs
// why and leaves the loading screen up; nothing retries.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui_image.h"

namespace Calvora::Utils {

class SceneBundleLoader : public Engine::Component {
public:
    // Settings.
    std::string url;
    Engine::GameObject* loadingScreen = nullptr;
    // On the loading screen; may be null.
    Engine::UI::Image* progressBar = nullptr;

    // Load `sceneName`, replacing the current scene; a name this build lacks is logged as an error.
    void LoadBundleScene(const std::string& sceneName);

    // The scenes of the downloaded bundle, kept after a successful download.
    const std::vector<std::string>& BundleScenes() const { return bundle_; }

    void Awake() override;
    void Start() override;

private:
    Engine::Routine DownloadScene();
    void SetProgress(float value);

    std::vector<std::string> bundle_;
};

}  // namespace Calvora::Utils
