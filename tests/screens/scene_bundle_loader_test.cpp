// The scene bundle loader in a start scene on a live engine, fetching its manifest over loopback
// HTTP: progress on the loading screen, the listed scenes loaded in order, and every failure
// leaving the loading screen up with the reason in the log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui_image.h"
#include "screens/scene_bundle_loader.h"
#include "support/engine_fixture.h"
#include "support/fault_server.h"

namespace {

using Calvora::Utils::SceneBundleLoader;

class SceneBundleLoaderTest : public TestSupport::EngineTest {
protected:
    SceneBundleLoaderTest() {
        for (const char* name : {"Alpha", "Beta"})
            runtime().RegisterScene(name, [this, name] {
                built.push_back(name);
                progressWhenBuilt.push_back(barLife.expired() ? -1 : bar->fillAmount);
                Engine::CreateObject(std::string(name) + "Root");
            });
    }
    // The start scene: a hidden loading screen with its bar, and the loader.
    SceneBundleLoader* MakeStartScene(const std::string& url) {
        screen = Engine::CreateObject("LoadingScreen");
        screen->SetActive(false);
        bar = Engine::CreateObject("ProgressBar", screen)->AddComponent<Engine::UI::Image>();
        barLife = bar->gameObject().Life();
        Engine::GameObject* object = Engine::CreateObject("SceneBundleLoader");
        object->SetActive(false);
        auto* loader = object->AddComponent<SceneBundleLoader>();
        loader->url = url;
        loader->loadingScreen = screen;
        loader->progressBar = bar;
        object->SetActive(true);
        return loader;
    }
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            runtime().HttpClient().Wait(2);
            runtime().Step();
            if (done()) return true;
        }
        return false;
    }

    TestSupport::FaultServer server;
    Engine::LogCapture log;
    Engine::GameObject* screen = nullptr;
    Engine::UI::Image* bar = nullptr;
    // The bar goes with the start scene when it is not kept.
    std::weak_ptr<const int> barLife;
    std::vector<std::string> built;
    std::vector<float> progressWhenBuilt;
};

TEST_F(SceneBundleLoaderTest, ShowsProgressAndLoadsTheListedScenesInOrder) {
    std::atomic<bool> release{false};
    server.On("GET", "/bundle.json", [&](const TestSupport::ReceivedRequest&) {
        for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return TestSupport::Reply{.status = 200,
                                  .body = R"({"scenes": ["Alpha", "Beta"]})",
                                  .contentType = "application/json",
                                  .headers = {}};
    });
    SceneBundleLoader* loader = MakeStartScene(server.Url("/bundle.json"));
    EXPECT_TRUE(screen->ActiveSelf());
    for (int i = 0; i < 5; ++i) runtime().Step();
    // Still downloading: the screen is up, the bar empty.
    EXPECT_TRUE(screen->ActiveInHierarchy());
    EXPECT_EQ(bar->fillAmount, 0.0f);
    EXPECT_TRUE(built.empty());
    release = true;
    const auto screenLife = screen->Life();
    const auto loaderLife = loader->gameObject().Life();
    ASSERT_TRUE(StepUntil([&] { return built.size() == 2; }));
    // Once the last scene is in, the loading screen and the loader go.
    ASSERT_TRUE(StepUntil([&] { return screenLife.expired() && loaderLife.expired(); }, 10));
    EXPECT_EQ(built, (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(Engine::SceneManager::ActiveSceneName(), "Beta");
    // A share for the manifest, then one per scene as it is built.
    ASSERT_EQ(progressWhenBuilt.size(), 2u);
    EXPECT_FLOAT_EQ(progressWhenBuilt[0], 1.0f / 3);
    EXPECT_FLOAT_EQ(progressWhenBuilt[1], 2.0f / 3);
}

TEST_F(SceneBundleLoaderTest, EveryFailureKeepsTheLoadingScreenAndLogsWhy) {
    server.Respond("GET", "/error.json", 500, "{}");
    server.NotJson("/html.json");
    server.Respond("GET", "/shape.json", 200, R"({"scenes": "Alpha"})");
    server.Respond("GET", "/empty.json", 200, R"({"scenes": []})");
    server.Respond("GET", "/unknown.json", 200, R"({"scenes": ["Alpha", "Gamma"]})");
    const struct {
        const char* name;
        std::string url;
        std::string logged;
    } cases[] = {
        {"refused connection",
         "http://127.0.0.1:" + std::to_string(TestSupport::FaultServer::ClosedPort()) + "/b",
         "connection refused: "},
        {"HTTP error", server.Url("/error.json"), "500"},
        {"not JSON", server.Url("/html.json"),
         "the scene bundle: expected a JSON object, found text that is not JSON"},
        {"scenes not a list", server.Url("/shape.json"),
         "the scene bundle: scenes: expected a non-empty list of scene names, found the string \"Alpha\""},
        {"no scenes", server.Url("/empty.json"),
         "the scene bundle: scenes: expected a non-empty list of scene names, found a list"},
        {"unknown scene", server.Url("/unknown.json"),
         "the scene bundle: scenes[1]: expected the name of a scene this build has, found the string "
         "\"Gamma\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        const int loads = Engine::SceneManager::LoadCount();
        SceneBundleLoader* loader = MakeStartScene(c.url);
        ASSERT_TRUE(StepUntil([&] { return !log.Lines().empty(); }));
        for (int i = 0; i < 10; ++i) runtime().Step();
        EXPECT_TRUE(log.Contains(c.logged)) << log.Lines().front().text;
        EXPECT_TRUE(screen->ActiveInHierarchy());
        EXPECT_FALSE(screen->IsDestroyed());
        EXPECT_EQ(Engine::SceneManager::LoadCount(), loads);
        EXPECT_TRUE(built.empty());
        EXPECT_TRUE(loader->BundleScenes().empty());
    }
}

TEST_F(SceneBundleLoaderTest, LoadBundleSceneLoadsAKnownSceneAndRefusesAnUnknownOne) {
    server.NeverAnswer("/never");
    SceneBundleLoader* loader = MakeStartScene(server.Url("/never"));
    loader->LoadBundleScene("Gamma");
    runtime().Step();
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "Scene 'Gamma' is not in this build"));
    EXPECT_TRUE(built.empty());
    loader->LoadBundleScene("Beta");
    runtime().Step();
    EXPECT_EQ(built, std::vector<std::string>{"Beta"});
}

}  // namespace
