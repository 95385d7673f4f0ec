#pragma once
// A game scene holding just the flow core: camera, controller, run data, countdowns, input.
#include <vector>

#include "flow/count_down.h"
#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "flow/hooks.h"
#include "flow/input_handler.h"
#include "flow/resume_count_down.h"
#include "platform/engine.h"
#include "support/engine_fixture.h"

namespace FlowTest {

using namespace Calvora::Trundlo;

class FlowFixture : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        Hooks::SetLeaderboardStats = [this](int s) { leaderboard.push_back(s); };
        Hooks::IsContinuedGame = [this] { return continued; };
        Hooks::MenuPaused = [this] { return menuPaused; };
        runtime().RegisterScene("Game", [this] { Build(); });
    }
    void TearDown() override {
        Hooks::SetLeaderboardStats = nullptr;
        Hooks::IsContinuedGame = nullptr;
        Hooks::MenuPaused = nullptr;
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
        resume->SetActive(false);
        input = Engine::CreateObject("InputArea")->AddComponent<InputHandler>();
    }

    void Load() { runtime().LoadSceneNow("Game"); }
    GameController& controller() { return *GameController::_instance; }
    DataManager& data() { return *DataManager::_instance; }

    std::vector<int> leaderboard;
    bool continued = false;
    bool menuPaused = false;
    CountDown* countDown = nullptr;
    ResumeCountDown* resumeCountDown = nullptr;
    Engine::UI::Image* resumeImage = nullptr;
    InputHandler* input = nullptr;
};

}  // namespace FlowTest
