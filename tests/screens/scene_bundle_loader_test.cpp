// The scene bundle loader in a start scene on a live engine, fetching a bundle over loopback HTTP:
// byte progress on the loading screen, every file checked before its scenes are made, the bundle
// kept in the cache and loaded from it when the server is down, and every refusal leaving the
// loading screen up with its reason and no scene loaded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/digest.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/ui_image.h"
#include "screens/scene_bundle_loader.h"
#include "support/engine_fixture.h"
#include "support/fault_server.h"

namespace {

using Calvora::Utils::BundleContents;
using Calvora::Utils::BundleManifest;
using Calvora::Utils::SceneBundleLoader;

// One bundle file as the tests know it. The same list feeds the manifest and the server, so a
// mismatch between them has to be made on purpose.
struct TestFile {
    std::string name;
    std::string bytes;
};

// A manifest for the files, each listed with its true size and hash unless overridden.
std::string Manifest(const std::vector<TestFile>& files, const std::string& scenes,
                     const std::map<std::string, std::string>& shaOverride = {}) {
    // The JSON is pasted together without escaping, so file names must not contain quotes or
    // backslashes. `scenes` goes in as it stands, which lets a case name a world that is not in
    // the file list.
    std::string list;
    for (const TestFile& f : files) {
        // Overrides are looked up by file name and replace only the hash; the size stays true, so
        // such a file passes a length check and fails on its digest.
        const auto over = shaOverride.find(f.name);
        list += std::string(list.empty() ? "" : ",") + R"({"name": ")" + f.name + R"(", "size": )" +
                std::to_string(f.bytes.size()) + R"(, "sha256": ")" +
                (over != shaOverride.end() ? over->second : Engine::Digest::Sha256Hex(f.bytes)) + "\"}";
    }
    return R"({"bundle": "test-street", "scenes": )" + scenes + R"(, "files": [)" + list + "]}";
}

// 3000 and 1000 bytes make 4000 in all, so the first file alone is exactly three quarters of the
// download.
const std::vector<TestFile> kFiles = {{"alpha.json", std::string(3000, 'a')},
                                      {"beta.json", std::string(1000, 'b')}};
// The order matters: the scenes load as listed, so Beta comes last and ends up as the active
// scene.
const std::string kScenes =
    R"([{"name": "Alpha", "world": "alpha.json"}, {"name": "Beta", "world": "beta.json"}])";

// Each loader test builds a start scene with MakeStartScene and then steps frames until scenes are
// built or a failure is reported. `made` shows that the files were handed over, `built` that
// scenes were really loaded.
class SceneBundleLoaderTest : public TestSupport::EngineTest {
protected:
    // Lies inside the test's data folder, which outlasts Restart(); the offline test depends on
    // that.
    std::filesystem::path CacheFolder() const { return data_.Path() / "bundles"; }

    void Serve(TestSupport::FaultServer& on, const std::string& manifest,
               const std::vector<TestFile>& files) {
        // The files sit beside the manifest, because the loader looks for them in the folder of
        // the manifest's address. The server is a parameter so that a test can fill one of its
        // own.
        on.Respond("GET", "/street/manifest.json", 200, manifest);
        for (const TestFile& f : files) on.Respond("GET", "/street/" + f.name, 200, f.bytes);
    }
    // The start scene: a hidden loading screen with its bar and text, and the loader.
    SceneBundleLoader* MakeStartScene(const std::string& url) {
        screen = Engine::CreateObject("LoadingScreen");
        // Hidden first, so a test can see that it was the loader that showed it.
        screen->SetActive(false);
        bar = Engine::CreateObject("ProgressBar", screen)->AddComponent<Engine::UI::Image>();
        text = Engine::CreateObject("Status", screen)->AddComponent<Engine::UI::Text>();
        Engine::GameObject* object = Engine::CreateObject("SceneBundleLoader");
        // Kept inactive while the fields are filled in. The loader starts its work on activation,
        // and would otherwise start with no address, screen or cache folder.
        object->SetActive(false);
        auto* loader = object->AddComponent<SceneBundleLoader>();
        loader->url = url;
        loader->loadingScreen = screen;
        loader->progressBar = bar;
        loader->statusText = text;
        loader->cacheFolder = CacheFolder();
        // Stands in for the program's scene maker: it keeps the bytes it was given and registers
        // one scene per manifest entry. An empty Status reports success, after which the loader
        // goes on to load the scenes.
        loader->registerScenes = [this](const BundleManifest& manifest, const BundleContents& contents) {
            made = contents;
            for (const auto& scene : manifest.scenes)
                runtime().RegisterScene(scene.name, [this, name = scene.name] {
                    // Runs when the scene is loaded, not when it is registered, so `built` gives
                    // the real load order.
                    built.push_back(name);
                    Engine::CreateObject(name + "Root");
                });
            return Engine::Status{};
        };
        // The loading screen is already showing when this call returns.
        object->SetActive(true);
        return loader;
    }
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            // The downloads run in real time while frames are stepped by hand, so each frame first
            // gives the HTTP client a chance to make progress.
            runtime().HttpClient().Wait(2);
            runtime().Step();
            if (done()) return true;
        }
        return false;
    }
    int CachedFiles() const {
        int n = 0;
        std::error_code ec;
        // With the error code, a missing folder gives an empty range instead of an exception, so a
        // cache not yet made counts as 0 files.
        for (const auto& entry : std::filesystem::directory_iterator(CacheFolder() / "files", ec))
            n += !!entry.exists();
        return n;
    }

    TestSupport::FaultServer server;
    Engine::LogCapture log;
    // These three point into the start scene made last. After Restart() they are stale until
    // MakeStartScene sets them again.
    Engine::GameObject* screen = nullptr;
    Engine::UI::Image* bar = nullptr;
    Engine::UI::Text* text = nullptr;
    // Keeps its entries over a Restart(), so a test that waits for two scenes again must clear it
    // first.
    std::vector<std::string> built;
    BundleContents made;
};

TEST_F(SceneBundleLoaderTest, DownloadsWithByteProgressChecksKeepsAndLoadsTheScenesInOrder) {
    // Set by the test while the server's handler is waiting on it, hence atomic.
    std::atomic<bool> release{false};
    server.Respond("GET", "/street/manifest.json", 200, Manifest(kFiles, kScenes));
    server.Respond("GET", "/street/alpha.json", 200, kFiles[0].bytes);
    server.On("GET", "/street/beta.json", [&](const TestSupport::ReceivedRequest&) {
        // Holds the second file back until the test has looked at the progress. The wait ends
        // after some five seconds even without a release, so a failed check cannot hang the server
        // for good.
        for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return TestSupport::Reply{
            .status = 200, .body = kFiles[1].bytes, .contentType = "text/plain", .headers = {}};
    });
    SceneBundleLoader* loader = MakeStartScene(server.Url("/street/manifest.json"));
    EXPECT_TRUE(screen->ActiveSelf());
    // The first file is in, the second held back: three quarters of the bytes.
    ASSERT_TRUE(StepUntil([&] { return bar->fillAmount > 0; }));
    EXPECT_FLOAT_EQ(bar->fillAmount, 0.75f);
    // A kB is 1000 bytes here: 3000 of 4000 bytes shows as 3.0 of 4.0.
    EXPECT_EQ(text->text, "Downloading test-street: 3.0 of 4.0 kB");
    EXPECT_TRUE(built.empty());
    EXPECT_TRUE(made.empty()) << "nothing is read before every file is in";
    release = true;
    ASSERT_TRUE(StepUntil([&] { return built.size() == 2; }));
    EXPECT_EQ(built, (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(Engine::SceneManager::ActiveSceneName(), "Beta");
    EXPECT_EQ(made, (BundleContents{{"alpha.json", kFiles[0].bytes}, {"beta.json", kFiles[1].bytes}}));
    // The loader and its bundle stay; the loading screen is hidden once the last scene is in.
    for (int i = 0; i < 3; ++i) runtime().Step();
    EXPECT_FALSE(loader->gameObject().IsDestroyed());
    ASSERT_TRUE(loader->Bundle());
    EXPECT_EQ(loader->Bundle()->bundle, "test-street");
    EXPECT_EQ(loader->BundleScenes(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_FALSE(screen->ActiveSelf());
    // The counterpart of the offline test, where the same call must return true.
    EXPECT_FALSE(loader->LoadedFromCache());
    EXPECT_EQ(bar->fillAmount, 1.0f);
    EXPECT_EQ(CachedFiles(), 2);
}

TEST_F(SceneBundleLoaderTest, ALoadedBundleLoadsFromTheCacheWithTheServerDown) {
    Serve(server, Manifest(kFiles, kScenes), kFiles);
    const std::string url = server.Url("/street/manifest.json");
    MakeStartScene(url);
    ASSERT_TRUE(StepUntil([&] { return built.size() == 2; }));

    // Cached files are not fetched again while the server is up.
    Restart();
    built.clear();
    // Drops the requests of the first download, so the count below covers the second start alone.
    server.ClearRequests();
    MakeStartScene(url);
    ASSERT_TRUE(StepUntil([&] { return built.size() == 2; }));
    // The manifest is asked for again even with all files cached; that one request is all a second
    // start costs.
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].path, "/street/manifest.json");

    // Now the manifest cannot be fetched either, so the loader has to fall back on the copy it
    // kept.
    server.Stop();
    Restart();
    built.clear();
    // Emptied so that the bytes checked below can only come from this offline start.
    made.clear();
    SceneBundleLoader* loader = MakeStartScene(url);
    ASSERT_TRUE(StepUntil([&] { return built.size() == 2; }));
    EXPECT_TRUE(loader->LoadedFromCache());
    EXPECT_EQ(made.at("alpha.json"), kFiles[0].bytes);
    EXPECT_TRUE(log.Contains("Scene bundle from the cache: connection refused"));

    // A damaged cached file is a miss, never a bad scene: offline, nothing loads.
    for (const auto& entry : std::filesystem::directory_iterator(CacheFolder() / "files")) {
        // The files keep their names and places, so only a check of their contents can find the
        // damage.
        std::filesystem::resize_file(entry.path(), 10);
    }
    Restart();
    built.clear();
    loader = MakeStartScene(url);
    ASSERT_TRUE(StepUntil([&] { return !loader->Failure().empty(); }));
    // Both files are damaged; the message names the first one listed.
    EXPECT_EQ(
        loader->Failure(),
        "Scene bundle not loaded: alpha.json is not in the cache and the bundle's address cannot be reached");
    EXPECT_TRUE(built.empty());
}

TEST_F(SceneBundleLoaderTest, EveryRefusalKeepsTheLoadingScreenWithItsReasonAndLoadsNothing) {
    // Well-formed as a digest, so it passes the manifest's format check and fails only against the
    // downloaded bytes.
    const std::string wrongSha(64, 'f');
    TestSupport::FaultServer bad;
    // A file cut short: Content-Length says 3000, 1200 bytes come.
    bad.Respond("GET", "/cut/manifest.json", 200, Manifest(kFiles, kScenes));
    bad.TruncatedBody("/cut/alpha.json", 3000, 1200);
    Serve(bad, Manifest(kFiles, kScenes, {{"beta.json", wrongSha}}), kFiles);  // at /street
    bad.Respond("GET", "/long/manifest.json", 200, Manifest(kFiles, kScenes));
    // 3005 bytes where 3000 are listed. The download is capped at one byte over the listed size,
    // which is the 3001 in the expected message.
    bad.Respond("GET", "/long/alpha.json", 200, kFiles[0].bytes + "extra");
    // Only the manifest is served in this folder, so the request for alpha.json gets a 404.
    bad.Respond("GET", "/gone/manifest.json", 200, Manifest(kFiles, kScenes));
    // Serves a manifest and returns its address, so that a case can be written in one row. No
    // bundle files are put beside it: these bundles must be refused on the manifest alone.
    auto manifestAt = [&](const std::string& folder, const std::string& body) {
        bad.Respond("GET", "/" + folder + "/manifest.json", 200, body);
        return bad.Url("/" + folder + "/manifest.json");
    };
    const auto one = [](const std::string& name) { return std::vector<TestFile>{{name, "{}"}}; };
    // Its world is the first file that many() makes, so the scene list is valid and only the file
    // list can be at fault.
    const std::string oneScene = R"([{"name": "Alpha", "world": "w.json"}])";
    // `count` files of `size` bytes, the first named w.json.
    const auto many = [](int count, std::size_t size) {
        std::vector<TestFile> files;
        for (int i = 0; i < count; ++i)
            files.push_back({i == 0 ? "w.json" : std::to_string(i) + ".json", std::string(size, 'x')});
        return files;
    };
    bad.Respond("GET", "/short/manifest.json", 200, Manifest(kFiles, kScenes));
    // A chunked reply declares no length, so the shortfall shows only when the bytes are counted
    // against the manifest. In the /cut case the HTTP layer notices it by itself.
    bad.ChunkedBody("/short/alpha.json", 1000);
    // `shown` is a part of the expected failure text, not the whole. Several cases go just past a
    // limit: 33 files where 32 are allowed, or nine files of 1048576 bytes, where eight fill the
    // 8388608 exactly and the ninth, files[8], is refused.
    const struct {
        const char* name;
        std::string url;
        std::string shown;
    } cases[] = {
        {"server down",
         "http://127.0.0.1:" + std::to_string(TestSupport::FaultServer::ClosedPort()) + "/m.json",
         "connection refused: "},
        {"corrupted file", bad.Url("/street/manifest.json"),
         "beta.json: its SHA-256 is not the manifest's; the download is corrupted"},
        {"download cut short", bad.Url("/cut/manifest.json"),
         "alpha.json: reply cut short: got 1200 of 3000 bytes"},
        {"more bytes than listed", bad.Url("/long/manifest.json"),
         "alpha.json: reply larger than 3001 bytes"},
        {"file missing on the server", bad.Url("/gone/manifest.json"), "alpha.json: 404"},
        {"manifest not JSON", manifestAt("html", "<html>"),
         "expected a JSON object, found text that is not JSON"},
        {"name with a folder",
         manifestAt("sub", Manifest(one("sub/w.json"), R"([{"name": "A", "world": "sub/w.json"}])")),
         "files[0].name: expected a plain file name inside the bundle's folder"},
        {"name climbing out",
         manifestAt("up",
                    Manifest(one("../../outside.json"), R"([{"name": "A", "world": "../../outside.json"}])")),
         "files[0].name: expected a plain file name inside the bundle's folder"},
        {"absolute name",
         manifestAt("abs",
                    Manifest(one("/tmp/outside.json"), R"([{"name": "A", "world": "/tmp/outside.json"}])")),
         "files[0].name: expected a plain file name inside the bundle's folder"},
        {"hidden dot-dot",
         manifestAt("dots", Manifest(one("a..json"), R"([{"name": "A", "world": "a..json"}])")),
         "files[0].name: expected a plain file name inside the bundle's folder"},
        {"scene file not listed",
         manifestAt("unlisted", Manifest(one("w.json"), R"([{"name": "A", "world": "x.json"}])")),
         "scenes[0].world: expected the name of a listed file"},
        {"a scene of the program's own",
         manifestAt("own", Manifest(one("w.json"), R"([{"name": "Game", "world": "w.json"}])")),
         "the scene \"Game\" is one of the program's own"},
        {"file over the size bound",
         manifestAt(
             "huge",
             R"({"bundle": "b", "scenes": [{"name": "A", "world": "w.json"}], "files": [{"name": "w.json", "size": 1048577, "sha256": ")" +
                 wrongSha + "\"}]}"),
         "files[0].size: expected a whole number from 0 to 1048576"},
        {"bad hash text", manifestAt("hash", Manifest(one("w.json"), oneScene, {{"w.json", "ABC"}})),
         "files[0].sha256: expected 64 lower-case hex digits"},
        {"too many files", manifestAt("many", Manifest(many(33, 1), oneScene)),
         "files: expected a list of 1 to 32 files"},
        {"bundle over the size bound", manifestAt("heavy", Manifest(many(9, 1 << 20), oneScene)),
         "files[8].size: expected a size that keeps the bundle within 8388608 bytes"},
        {"fewer bytes with no length declared", bad.Url("/short/manifest.json"),
         "alpha.json: 1000 bytes where the manifest says 3000"},
        {"manifest over the size bound",
         manifestAt("big", std::string(70000, ' ') + Manifest(one("w.json"), oneScene)),
         "reply larger than 65536 bytes"},
    };
    // Gives the program a scene called Game, so the bundle that brings its own Game has something
    // to clash with.
    runtime().RegisterScene("Game", [] {});
    // Two levels up from the cache folder, which is where ../../outside.json would land if it were
    // joined to that folder.
    const std::filesystem::path outside = data_.Path().parent_path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the log check below cannot be met by an earlier case's message.
        log.Clear();
        made.clear();
        // Each case on its own: a file another case kept would not be fetched.
        std::filesystem::remove_all(CacheFolder());
        // Compared after the refusal; an unchanged count shows that no scene load took place at
        // all.
        const int loads = Engine::SceneManager::LoadCount();
        SceneBundleLoader* loader = MakeStartScene(c.url);
        ASSERT_TRUE(StepUntil([&] { return !loader->Failure().empty(); }));
        // Gives a late scene load or file write ten frames to show itself before the checks.
        for (int i = 0; i < 10; ++i) runtime().Step();
        EXPECT_NE(loader->Failure().find(c.shown), std::string::npos) << loader->Failure();
        // rfind with position 0 is a starts-with test: the fixed prefix must open the message.
        EXPECT_EQ(loader->Failure().rfind("Scene bundle not loaded: ", 0), 0u);
        // The player sees the same text that Failure() returns and the log holds.
        EXPECT_EQ(text->text, loader->Failure());
        EXPECT_TRUE(log.Contains(loader->Failure()));
        EXPECT_TRUE(screen->ActiveInHierarchy());
        EXPECT_EQ(Engine::SceneManager::LoadCount(), loads);
        EXPECT_TRUE(built.empty());
        EXPECT_TRUE(made.empty());
        EXPECT_FALSE(loader->Bundle());
        EXPECT_FALSE(std::filesystem::exists(outside / "outside.json"));
        EXPECT_FALSE(std::filesystem::exists("/tmp/outside.json"));
        // No scene change clears these away between cases, so they are destroyed by hand, and the
        // step lets the destruction take effect before the next start scene is made.
        Engine::Destroy(&loader->gameObject());
        Engine::Destroy(screen);
        runtime().Step();
    }
    // A refused bundle leaves no manifest behind to load offline.
    EXPECT_FALSE(std::filesystem::exists(CacheFolder() / "manifests"));
    // The climbing names must not even be asked for: the name check comes before any file request.
    for (const auto& r : bad.Requests()) EXPECT_EQ(r.path.find(".."), std::string::npos) << r.path;
}

TEST_F(SceneBundleLoaderTest, ScenesThatCannotBeMadeAreRefusedWholeAndNotKeptForOffline) {
    Serve(server, Manifest(kFiles, kScenes), kFiles);
    SceneBundleLoader* loader = MakeStartScene(server.Url("/street/manifest.json"));
    // Replacing the callback after the loader has started is in time, because it is called only
    // once the files are in, and that takes further frames.
    loader->registerScenes = [](const BundleManifest&, const BundleContents&) {
        // The reason must reach the player unchanged, behind the loader's own prefix.
        return Engine::Status{Engine::Fail("test-street/alpha.json: ground.y: expected a number")};
    };
    ASSERT_TRUE(StepUntil([&] { return !loader->Failure().empty(); }));
    EXPECT_EQ(loader->Failure(),
              "Scene bundle not loaded: test-street/alpha.json: ground.y: expected a number");
    EXPECT_TRUE(screen->ActiveSelf());
    // The downloaded bytes were correct, but the manifest is kept only for a bundle whose scenes
    // could be made. Otherwise the next offline start would run into the same failure.
    EXPECT_FALSE(std::filesystem::exists(CacheFolder() / "manifests"));
}

TEST_F(SceneBundleLoaderTest, LoadBundleSceneLoadsAKnownSceneAndRefusesAnUnknownOne) {
    // The manifest request stays open, so the loader loads nothing of its own accord and any scene
    // built comes from the calls below.
    server.NeverAnswer("/never");
    // Registered directly, not through a bundle: a scene counts as known once the runtime has it.
    runtime().RegisterScene("Beta", [this] { built.push_back("Beta"); });
    SceneBundleLoader* loader = MakeStartScene(server.Url("/never"));
    // An unknown name is reported as an error in the log and leaves the current scene in place.
    loader->LoadBundleScene("Gamma");
    runtime().Step();
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "Scene 'Gamma' is not in this build"));
    EXPECT_TRUE(built.empty());
    loader->LoadBundleScene("Beta");
    // The load is checked after a frame, so the test does not require it to happen inside the
    // call.
    runtime().Step();
    EXPECT_EQ(built, std::vector<std::string>{"Beta"});
}

// Manifest() takes its hashes from this function, so a wrong digest would put wrong hashes into
// the bundle tests. Fixed published values check it independently, including the lower-case output
// the manifest format asks for.
TEST(Sha256Test, MatchesTheStandardVectors) {
    EXPECT_EQ(Engine::Digest::Sha256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Engine::Digest::Sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
