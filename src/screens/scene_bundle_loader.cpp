#include "screens/scene_bundle_loader.h"

#include "platform/http.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "screens/bundle_manifest.h"

namespace Calvora::Utils {

void SceneBundleLoader::Awake() {
    if (loadingScreen) loadingScreen->SetActive(true);
    SetProgress(0);
}

void SceneBundleLoader::Start() {
    StartCoroutine(DownloadScene());
}

void SceneBundleLoader::SetProgress(float value) {
    if (progressBar) progressBar->fillAmount = value;
}

void SceneBundleLoader::LoadBundleScene(const std::string& sceneName) {
    if (!Engine::SceneManager::IsRegistered(sceneName)) {
        Engine::Debug::LogError("Scene '" + sceneName + "' is not in this build");
        return;
    }
    Engine::SceneManager::LoadScene(sceneName);
}

Engine::Routine SceneBundleLoader::DownloadScene() {
    Engine::Http::ExchangePtr request =
        Engine::Http::Send({.method = "GET", .url = url, .headers = {}, .body = {}});
    co_await request;
    while (!request->Done()) co_await Engine::NextFrame{};
    if (!request->Error().empty()) {
        Engine::Debug::Log(request->Error());
        co_return;
    }
    auto scenes = ReadBundleManifest(request->Body());
    if (!scenes) {
        Engine::Debug::LogError("Scene bundle " + url + ": " + scenes.error());
        co_return;
    }
    bundle_ = std::move(*scenes);
    const float steps = static_cast<float>(bundle_.size() + 1);
    SetProgress(1 / steps);
    // Kept while the listed scenes replace one another, so the bar can follow them.
    if (!gameObject().Parent()) gameObject().DontDestroyOnLoad();
    if (loadingScreen && !loadingScreen->Parent()) loadingScreen->DontDestroyOnLoad();
    for (std::size_t i = 0; i < bundle_.size(); ++i) {
        const int loads = Engine::SceneManager::LoadCount();
        LoadBundleScene(bundle_[i]);
        while (Engine::SceneManager::LoadCount() == loads) co_await Engine::NextFrame{};
        SetProgress(static_cast<float>(i + 2) / steps);
    }
    if (loadingScreen && loadingScreen->KeptAcrossLoads()) Engine::Destroy(loadingScreen);
    if (gameObject().KeptAcrossLoads()) Engine::Destroy(&gameObject());
}

}  // namespace Calvora::Utils
