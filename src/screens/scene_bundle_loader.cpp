/*
 * Fetches a manifest over HTTP, gathers and checks its files, has registerScenes build scenes from
 * them and loads those in turn. Start launches DownloadScene as a coroutine, which waits frame by
 * frame on each request and hands over to LoadScenes at the end. A failure on the way goes to
 * Refuse, which records the reason, and the coroutine then ends. Once fromCache_ is set by a
 * manifest taken from the cache, the files must come from there as well.
 */
#include "screens/scene_bundle_loader.h"

#include <cstdio>

#include "platform/digest.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "screens/bundle_cache.h"

namespace Calvora::Utils {

namespace {

// The address of a file beside the manifest: its folder plus the (plain) name.
std::string FileUrl(const std::string& manifestUrl, const std::string& name) {
    // A query may hold slashes of its own, so it is cut off before the last slash is looked for:
    // "a/b/m.json?v=1/2" with the name "x.bin" gives "a/b/x.bin". With no slash at all, npos + 1
    // wraps to 0 and the name stands alone.
    const std::size_t query = manifestUrl.find_first_of("?#");
    const std::string path = manifestUrl.substr(0, query);
    return path.substr(0, path.rfind('/') + 1) + name;
}

// Counts 1000 bytes to the kilobyte: 12345 gives "12.3".
std::string Kilobytes(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1000.0);
    return text;
}

}  // namespace

void SceneBundleLoader::Awake() {
    if (loadingScreen) loadingScreen->SetActive(true);
    if (progressBar) progressBar->fillAmount = 0;
}

void SceneBundleLoader::Start() {
    StartCoroutine(DownloadScene());
}

void SceneBundleLoader::LoadBundleScene(const std::string& sceneName) {
    if (!Engine::SceneManager::IsRegistered(sceneName)) {
        Engine::Debug::LogError("Scene '" + sceneName + "' is not in this build");
        return;
    }
    Engine::SceneManager::LoadScene(sceneName);
}

// A bundle of zero bytes counts as complete, which also avoids dividing by zero. The text reads
// the bundle's name, so bundle_ must be set before the call.
void SceneBundleLoader::ShowProgress(std::size_t received, std::size_t total) {
    if (progressBar)
        progressBar->fillAmount =
            total == 0 ? 1.0f : static_cast<float>(received) / static_cast<float>(total);
    if (statusText)
        statusText->text =
            "Downloading " + bundle_->bundle + ": " + Kilobytes(received) + " of " + Kilobytes(total) + " kB";
}

// Empties bundle_, so a caller must not touch it or its files afterwards; each one ends the
// coroutine right away.
void SceneBundleLoader::Refuse(const std::string& reason) {
    failure_ = "Scene bundle not loaded: " + reason;
    bundle_.reset();
    Engine::Debug::Log(failure_);
    if (statusText) statusText->text = failure_;
}

Engine::Routine SceneBundleLoader::DownloadScene() {
    const BundleCache cache(cacheFolder);
    if (statusText) statusText->text = "Fetching the scene bundle";
    Engine::Http::ExchangePtr request = Engine::Http::Send(
        {.method = "GET", .url = url, .headers = {}, .body = {}, .maxBodyBytes = kMostManifestBytes});
    while (!request->Done()) co_await Engine::NextFrame{};
    // A copy, because the cached text may take its place and the final text is needed again for
    // KeepManifest.
    std::string manifestText = request->Body();
    if (!request->Error().empty()) {
        // An empty folder skips the lookup. If nothing was kept, the reason shown is the request's
        // own error.
        std::optional<std::string> kept = cacheFolder.empty() ? std::nullopt : cache.Manifest(url);
        if (!kept) {
            Refuse(request->Error());
            co_return;
        }
        Engine::Debug::Log("Scene bundle from the cache: " + request->Error());
        manifestText = std::move(*kept);
        fromCache_ = true;
    }
    auto manifest = ReadBundleManifest(manifestText);
    if (!manifest) {
        Refuse(manifest.error());
        co_return;
    }
    // Checked before any file is fetched, so a clash costs no more than the manifest, and a bundle
    // cannot take over a scene that is already registered.
    for (const BundleScene& scene : manifest->scenes)
        if (Engine::SceneManager::IsRegistered(scene.name)) {
            Refuse("the scene \"" + scene.name + "\" is one of the program's own");
            co_return;
        }
    bundle_ = std::move(*manifest);

    // Every file whole and checked before anything reads one.
    BundleContents contents;
    const std::size_t total = bundle_->TotalBytes();
    std::size_t received = 0;
    ShowProgress(received, total);
    for (const BundleFile& file : bundle_->files) {
        // The cache is asked even when the manifest came over the network, so files kept by an
        // earlier, unfinished download are not fetched again.
        if (std::optional<std::string> kept = cacheFolder.empty() ? std::nullopt : cache.File(file)) {
            contents.emplace(file.name, std::move(*kept));
            received += file.size;
            ShowProgress(received, total);
            continue;
        }
        if (fromCache_) {
            Refuse(file.name + " is not in the cache and the bundle's address cannot be reached");
            co_return;
        }
        // One byte over the declared size is enough to tell a wrong file from a right one.
        Engine::Http::ExchangePtr download = Engine::Http::Send({.method = "GET",
                                                                 .url = FileUrl(url, file.name),
                                                                 .headers = {},
                                                                 .body = {},
                                                                 .maxBodyBytes = file.size + 1});
        std::size_t shown = 0;
        while (!download->Done()) {
            if (download->BytesReceived() != shown) {
                shown = download->BytesReceived();
                // received holds finished files only, and the running one is added just for
                // display. It is capped because the limit above lets one extra byte through. With
                // 300 of 1000 bytes finished and 200 of this file in, the bar stands at 0.5.
                ShowProgress(received + std::min(shown, file.size), total);
            }
            co_await Engine::NextFrame{};
        }
        if (!download->Error().empty()) {
            Refuse(file.name + ": " + download->Error());
            co_return;
        }
        const std::string& bytes = download->Body();
        // The size comes first: it is cheap to compare, and it gives a clearer reason for a short
        // file than a differing hash would.
        if (bytes.size() != file.size) {
            Refuse(file.name + ": " + std::to_string(bytes.size()) + " bytes where the manifest says " +
                   std::to_string(file.size));
            co_return;
        }
        if (Engine::Digest::Sha256Hex(bytes) != file.sha256) {
            Refuse(file.name + ": its SHA-256 is not the manifest's; the download is corrupted");
            co_return;
        }
        // A failed write to the cache is only a warning, as the checked bytes are in memory and
        // loading can go on.
        if (!cacheFolder.empty())
            if (auto kept = cache.Keep(file, bytes); !kept)
                Engine::Debug::LogWarning("Scene bundle not cached: " + kept.error());
        contents.emplace(file.name, bytes);
        received += file.size;
        ShowProgress(received, total);
    }

    if (!registerScenes) {
        Refuse("nothing in this program makes scenes from a bundle");
        co_return;
    }
    // The maker has to register every scene the manifest lists, because LoadScenes waits for a
    // load of each.
    if (auto made = registerScenes(*bundle_, contents); !made) {
        Refuse(made.error());
        co_return;
    }
    // Kept last, after the files were checked and the scenes made, so a manifest that led to a
    // failure is not stored. One that came from the cache is not written back.
    if (!fromCache_ && !cacheFolder.empty())
        if (auto kept = cache.KeepManifest(url, manifestText); !kept)
            Engine::Debug::LogWarning("Scene bundle not cached: " + kept.error());
    for (const BundleScene& scene : bundle_->scenes) scenes_.push_back(scene.name);
    co_await LoadScenes();
}

Engine::Routine SceneBundleLoader::LoadScenes() {
    // The loads below replace the current scene while this coroutine is still running on the
    // object, so the object has to outlive them. Only objects without a parent are marked.
    if (!gameObject().Parent()) gameObject().DontDestroyOnLoad();
    if (loadingScreen && !loadingScreen->Parent()) loadingScreen->DontDestroyOnLoad();
    if (statusText) statusText->text = "Loading " + bundle_->bundle;
    for (const std::string& scene : scenes_) {
        // Taken before the load is asked for, so the wait also ends when the load completes at
        // once.
        const int loads = Engine::SceneManager::LoadCount();
        LoadBundleScene(scene);
        while (Engine::SceneManager::LoadCount() == loads) co_await Engine::NextFrame{};
    }
    if (loadingScreen) loadingScreen->SetActive(false);
}

}  // namespace Calvora::Utils
