// The ways a player pauses besides the pause button: P, the back key, and leaving the window.
#include <gtest/gtest.h>

#include <functional>

#include "flow/game_controller.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "scenes/game_scene.h"
#include "support/engine_fixture.h"

namespace {

using namespace Calvora::Trundlo;

// Each test starts in a run that is already playing. The scene is stepped until its state is
// InGame, for at most 400 frames, and a failed ASSERT here keeps the test body from running
// against a run that never started.
class PauseKeysTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EXPECT_TRUE(Calvora::Scenes::RegisterScenes({}));
        runtime().LoadSceneNow("Game");
        ASSERT_TRUE(
            runtime().StepUntil([] { return GameController::CurrentGameState() == GameState::InGame; }, 400));
    }
};

TEST_F(PauseKeysTest, EachWayPausesAPlayingRunOnly) {
    struct Case {
        const char* name;
        std::function<void(Engine::Runtime&)> act;
    };
    const Case cases[] = {
        {"P",
         [](Engine::Runtime&) {
             Engine::Input::PushKey(Engine::Input::Kind::KeyDown, Engine::Input::Key::P);
         }},
        {"back", [](Engine::Runtime&) { Engine::UI::InjectKey(Engine::UI::Key::Back); }},
        {"focus lost", [](Engine::Runtime& rt) { rt.SetApplicationFocus(false); }},
        {"minimised", [](Engine::Runtime& rt) { rt.SetApplicationPause(true); }},
    };
    for (const Case& c : cases) {
        c.act(runtime());
        // The step gives the game frames in which to react to the key or the window change before
        // the state is read.
        runtime().StepFrames(2);
        EXPECT_EQ(GameController::CurrentGameState(), GameState::Paused) << c.name;
        EXPECT_EQ(Engine::Time::TimeScale(), 0) << c.name;
        // All three ways out are taken whichever case ran, so the next case starts playing,
        // focused and not minimised.
        GameController::_instance->ChangeGameState(GameState::InGame);
        runtime().SetApplicationFocus(true);
        runtime().SetApplicationPause(false);
        runtime().StepFrames(2);
    }
    // After the crash there is nothing to pause.
    GameController::GameOver("OUT OF LIVES");
    // Two of the ways at once, a lost focus and P: neither may replace GameOver with Paused.
    runtime().SetApplicationFocus(false);
    Engine::Input::PushKey(Engine::Input::Kind::KeyDown, Engine::Input::Key::P);
    runtime().StepFrames(2);
    EXPECT_EQ(GameController::CurrentGameState(), GameState::GameOver);
}

}  // namespace
