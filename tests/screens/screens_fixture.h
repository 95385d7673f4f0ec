#pragma once
// A live engine for the screens: a recorder in place of the services bridge's game-over choices,
// the navigation events and log lines of the test, and two scenes to run them in: the real "Game"
// scene, or just the run core and the game HUD.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "flow/seams.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/popups.h"
#include "scenes/game_hud.h"
#include "scenes/game_scene.h"
#include "screens/menu_manager.h"
#include "screens/notification.h"
#include "support/engine_fixture.h"

namespace ScreensTest {

using namespace Calvora::Trundlo;

// One call of the game-over seam, with the callbacks it was handed.
struct GameOverCall {
    std::string score;
    double gameTime = 0;
    GameOverCallback onHome, onContinueWithZinnets, onContinueWithAds, onContinueFailed;
};

class ScreensFixture : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        Calvora::Notification::NotificationClosedEvent.Clear();
        Engine::Audio::ClearHistory();
        listening_ += Engine::Navigation::OnGameEvent.Subscribe(
            [this](const std::string& e) { gameEvents.push_back(e); });
    }
    void TearDown() override {
        listening_.Release();
        Calvora::Notification::NotificationClosedEvent.Clear();
        runtime_.reset();  // the scene goes before the seams it may still call
    }

    // Stands in for the services bridge: game-over calls are kept, none is answered; the run is a
    // continued one when `continued` says so.
    struct Bridge final : GameOverFlow, ContinuedRun {
        explicit Bridge(ScreensFixture& f) : fixture(f) {}
        void SetLeaderboardStats(int) override {}
        void StartGameOver(const std::string& score, GameOverCallback home, GameOverCallback zinnets,
                           GameOverCallback ads, GameOverCallback failed) override {
            fixture.gameOverCalls.push_back({score, Engine::Time::GameTime(), std::move(home),
                                             std::move(zinnets), std::move(ads), std::move(failed)});
        }
        bool IsContinuedGame() override { return fixture.continued; }
        ScreensFixture& fixture;
    };

    // Takes the bridge's place for the game-over choices.
    void RecordGameOver() { gameOverSeam_.emplace(bridge_); }

    // The real Game scene.
    void LoadGame() {
        EXPECT_TRUE(Calvora::Scenes::RegisterScenes({}));
        runtime().LoadSceneNow("Game");
    }
    // Just the run core and the HUD: no world and no auto to answer the events the HUD listens to.
    void LoadHud() {
        runtime().RegisterScene("Hud", [this] {
            Engine::GameObject* core = Engine::CreateObject("GameCore");
            core->AddComponent<GameController>();
            core->AddComponent<DataManager>();
            hud = Calvora::Scenes::BuildGameHud();
        });
        runtime().LoadSceneNow("Hud");
    }

    MenuManager& menu() { return *MenuManager::instance; }
    void Seconds(double seconds) { runtime().StepFrames(static_cast<int>(std::lround(seconds * 60))); }
    int Played(std::string_view group) const {
        int n = 0;
        for (const auto& r : Engine::Audio::History())
            if (r.kind == Engine::Audio::Record::Kind::Play && r.group == group) ++n;
        return n;
    }
    int Sent(std::string_view event) const {
        int n = 0;
        for (const auto& e : gameEvents) n += e == event;
        return n;
    }

    Calvora::Scenes::GameHud hud;
    bool continued = false;
    Bridge bridge_{*this};
    ContinuedRunSeam::Registration continuedRunSeam_{bridge_};
    std::optional<GameOverFlowSeam::Registration> gameOverSeam_;
    std::vector<GameOverCall> gameOverCalls;
    std::vector<std::string> gameEvents;
    Engine::LogCapture log;

private:
    Engine::Subscriptions listening_;
};

}  // namespace ScreensTest
