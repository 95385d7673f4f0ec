#include "screens/scene_bundle_loader.h"

#include "platform/http.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/scene.h"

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

std::optional<std::vector<std::string>> SceneBundleLoader::ReadManifest(const std::string& text,
                                                                        std::string& error) {
    std::string parseError;
    const auto root = Engine::Json::Value::Parse(text, &parseError);
    if (!root) {
        error = "the scene bundle is not JSON: " + parseError;
        return std::nullopt;
    }
    const auto scenes = root->IsObject() ? root->Get("scenes") : std::nullopt;
    if (!scenes || !scenes->IsArray() || scenes->Size() == 0) {
        error = "the scene bundle lists no scenes (a non-empty \"scenes\" array of names)";
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < scenes->Size(); ++i) {
        const auto name = scenes->At(i).AsString();
        if (!name || name->empty() || !scenes->At(i).IsString()) {
            error = "scene " + std::to_string(i) + " of the scene bundle is not a name";
            return std::nullopt;
        }
        if (!Engine::SceneManager::IsRegistered(*name)) {
            error = "the scene bundle names the scene '" + *name + "', which this build does not have";
            return std::nullopt;
        }
        names.push_back(*name);
    }
    return names;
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
    std::string error;
    auto scenes = ReadManifest(request->Body(), error);
    if (!scenes) {
        Engine::Debug::LogError("Scene bundle " + url + ": " + error);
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
