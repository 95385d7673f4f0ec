/*
 * Builds the scene that the flow tests share and plays the parts that the flow calls upwards into.
 * A test sets the flags, calls Load to run Build, then drives components through the stored
 * pointers or the singletons. Calls going up from the flow pass through the registered seams to
 * one object, which reads the flags and appends scores to the leaderboard list.
 */
#pragma once
// A game scene holding just the flow core: camera, controller, run data, countdowns, input.
#include <optional>
#include <vector>

#include "flow/count_down.h"
#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "flow/input_handler.h"
#include "flow/resume_count_down.h"
#include "flow/seams.h"
#include "platform/engine.h"
#include "support/engine_fixture.h"

namespace FlowTest {

using namespace Calvora::Trundlo;

class FlowFixture : public TestSupport::EngineTest {
protected:
    // Stands in for the bridge and the menu manager above the flow: records scores, answers from
    // the fixture's flags.
    struct Above final : GameOverFlow, ContinuedRun, MenuPause {
        explicit Above(FlowFixture& f) : fixture(f) {}
        void SetLeaderboardStats(int score) override { fixture.leaderboard.push_back(score); }
        // None of the four callbacks is ever called, so a game over stays where the controller
        // left it.
        void StartGameOver(const std::string&, GameOverCallback, GameOverCallback, GameOverCallback,
                           GameOverCallback) override {}
        bool IsContinuedGame() override { return fixture.continued; }
        bool MenuPaused() override { return fixture.menuPaused; }
        FlowFixture& fixture;
    };

    // Only registers the builder. Nothing exists until Load, which leaves a test time to set flags
    // and stored preferences first.
    void SetUp() override {
        runtime().RegisterScene("Game", [this] { Build(); });
    }

    void Build() {
        Engine::GameObject* cam = Engine::CreateObject("Main Camera");
        auto* camera = cam->AddComponent<Engine::Camera>();
        camera->orthographicSize = 5;
        camera->aspect = 16.0f / 9.0f;
        Engine::GameObject* core = Engine::CreateObject("GameCore");
        core->AddComponent<GameController>();
        core->AddComponent<DataManager>();
        countDown = Engine::CreateObject("CountDownPanel")->AddComponent<CountDown>();
        Engine::GameObject* resume = Engine::CreateObject("ResumeCountDown");
        resumeImage = resume->AddComponent<Engine::UI::Image>();
        resumeCountDown = resume->AddComponent<ResumeCountDown>();
        resumeCountDown->sprites = {"Three", "Two", "One", "Go"};
        resumeCountDown->image = resumeImage;
        // Switched off last, after the sprites and image are wired, so a test can set the timer
        // before activation starts the countdown.
        resume->SetActive(false);
        input = Engine::CreateObject("InputArea")->AddComponent<InputHandler>();
    }

    void Load() { runtime().LoadSceneNow("Game"); }
    // Valid only after Load, since the instance is dereferenced without a check; the same holds
    // for data().
    GameController& controller() { return *GameController::_instance; }
    DataManager& data() { return *DataManager::_instance; }

    std::vector<int> leaderboard;
    bool continued = false;
    bool menuPaused = false;
    // Declared before the three registrations that refer to it. Members are destroyed in reverse
    // order, so the seams let go of this object before it dies.
    Above above_{*this};
    GameOverFlowSeam::Registration gameOverSeam_{above_};
    ContinuedRunSeam::Registration continuedRunSeam_{above_};
    MenuPauseSeam::Registration menuPauseSeam_{above_};
    // Null until Load, and replaced by each further Load, so a copy kept across loads goes stale.
    // The fixture never deletes them.
    CountDown* countDown = nullptr;
    ResumeCountDown* resumeCountDown = nullptr;
    Engine::UI::Image* resumeImage = nullptr;
    InputHandler* input = nullptr;
};

}  // namespace FlowTest
