#include "trundlo/bundle_start.h"

#include <iostream>

#include "flow/game_controller.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "runtime/runtime.h"
#include "scenes/bundle_scenes.h"
#include "screens/scene_bundle_loader.h"
#include "trundlo/play_chain.h"

namespace Calvora::App {

namespace {
// Frames the download may take over loopback; the loader itself waits on the HTTP client's
// timeouts, so this only bounds a server that trickles.
constexpr int kMostLoadingFrames = 60 * 60 * 5;
// Frames the loading screen stays up after a failure, so its screenshots show the reason.
constexpr int kFailureFrames = 60;
}  // namespace

void LoadBundleStartScene(Engine::Runtime& runtime, const std::string& url) {
    Scenes::RegisterBundleStartScene({.url = url, .cacheFolder = runtime.Config().dataDir / "bundles"});
    runtime.LoadSceneNow("Loading");
}

std::string AwaitBundleStreet(FrameDriver& frames) {
    Engine::GameObject* object = Engine::FindObject("SceneBundleLoader");
    auto* loader = object ? object->GetComponent<Utils::SceneBundleLoader>() : nullptr;
    if (!loader) return "the start scene has no bundle loader";
    for (int i = 0; i < kMostLoadingFrames && !Engine::Application::QuitRequested(); ++i) {
        if (!loader->Failure().empty()) {
            for (int j = 0; j < kFailureFrames; ++j) frames.StepUncounted(1);
            return loader->Failure();
        }
        if (Trundlo::GameController::_instance && loader->Bundle()) {
            std::cout << "trundlo: playing \"" << Engine::SceneManager::ActiveSceneName()
                      << "\" from the scene bundle " << loader->Bundle()->bundle
                      << (loader->LoadedFromCache() ? " (from the cache)" : " (downloaded)") << std::endl;
            return {};
        }
        frames.StepUncounted(1);
    }
    return "the scene bundle did not load in time";
}

}  // namespace Calvora::App
