/*
 * Checks how a run changes state and what follows from it: the events raised, the time scale, the
 * score and the single leaderboard entry at game over. The fixture loads a run and records each
 * state raised, in order, so a test can compare the whole sequence. The test for the time outside
 * a run uses the plain fixture, since it must begin with no controller loaded.
 */
#include <gtest/gtest.h>

#include "flow_fixture.h"

namespace FlowTest {
namespace {

class GameControllerTest : public FlowFixture {
protected:
    void SetUp() override {
        FlowFixture::SetUp();
        Load();
        // Subscribed after Load(), so the list holds only changes the test itself causes.
        listening_ +=
            GameController::OnGameStateChanged.Subscribe([this](GameState s) { raised.push_back(s); });
    }
    void TearDown() override {
        // The handler writes into this object through a static event, so it is released before the
        // base fixture tears the run down.
        listening_.Release();
        FlowFixture::TearDown();
    }
    std::vector<GameState> raised;
    Engine::Subscriptions listening_;
};

using GameControllerOutsideARunTest = FlowFixture;

TEST_F(GameControllerOutsideARunTest, TheStandInRestsAndForgetsWhatIsWritten) {
    ASSERT_FALSE(GameController::HasRun());
    int announced = 0;
    Engine::Subscriptions listening;
    listening += GameController::OnScoreChanged.Subscribe([&](int) { ++announced; });
    listening += GameController::OnGameStateChanged.Subscribe([&](GameState) { ++announced; });
    // The time scale belongs to the engine and not to the run, so a pause without a run could
    // still stop the clock; the value is kept to show that it does not.
    const float timeScale = Engine::Time::TimeScale();
    GameController::SetScore(40);
    GameController::GameOver("OUT OF LIVES");
    GameController::PauseGame();
    GameController::ResumeGame();
    GameController::ChangeRunState(GameState::InGame);
    GameController::Current().score = 9;
    GameController::Current().gameOverReason = "written";
    listening.Release();
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(Engine::Time::TimeScale(), timeScale);
    EXPECT_EQ(GameController::Score(), 0);
    EXPECT_EQ(GameController::CurrentGameState(), GameState::StartMenu);
    EXPECT_EQ(GameController::GameOverReason(), "");
    EXPECT_TRUE(leaderboard.empty());

    Load();
    EXPECT_EQ(&GameController::Current(), GameController::_instance);
    GameController::SetScore(40);
    EXPECT_EQ(controller().score, 40);
}

TEST_F(GameControllerTest, FreshControllerStartsInStartMenuAndIgnoresARepeat) {
    EXPECT_EQ(GameController::CurrentGameState(), GameState::StartMenu);
    controller().ChangeGameState(GameState::StartMenu);
    // A request for the state already held raises no event.
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(Engine::Application::TargetFrameRate(), 60);
}

TEST_F(GameControllerTest, TimeScaleFollowsPauseAndOnlyInGameRestoresIt) {
    struct Step {
        void (*action)();
        GameState state;
        float timeScale;
        bool paused;
    };
    // Each row starts from the state the row above left, so their order matters. Resuming leaves
    // the time scale at 0 and Paused() true until InGame is reached.
    const Step steps[] = {
        {[] { GameController::_instance->ChangeGameState(GameState::InGame); }, GameState::InGame, 1, false},
        {[] { GameController::PauseGame(); }, GameState::Paused, 0, true},
        {[] { GameController::ResumeGame(); }, GameState::CountDown, 0, true},
        {[] { GameController::_instance->ChangeGameState(GameState::InGame); }, GameState::InGame, 1, false},
    };
    for (const Step& step : steps) {
        step.action();
        EXPECT_EQ(GameController::CurrentGameState(), step.state);
        EXPECT_EQ(Engine::Time::TimeScale(), step.timeScale) << GameStateName(step.state);
        EXPECT_EQ(controller().Paused(), step.paused) << GameStateName(step.state);
    }
    EXPECT_EQ(raised, (std::vector<GameState>{GameState::InGame, GameState::Paused, GameState::CountDown,
                                              GameState::InGame}));
}

TEST_F(GameControllerTest, GameOverTwiceSubmitsOnceAndAfterEveryHandler) {
    // The run data's GameOver handler writes the final score; the leaderboard sees that value.
    data().SetCoinsCollected(7);
    data().kmsTravelled = 12.5f;
    GameController::GameOver("OUT OF LIVES");
    // 12.5 km rounds to the even 12, so the entry is 19. Submitting before the run data's handler
    // had written the score would record a different value.
    EXPECT_EQ(leaderboard, (std::vector<int>{7 + 12}));
    // The state is already GameOver, so the second call raises and submits nothing, yet it still
    // replaces the reason.
    GameController::GameOver("again");
    EXPECT_EQ(leaderboard.size(), 1u);
    EXPECT_EQ(raised, (std::vector<GameState>{GameState::GameOver}));
    EXPECT_EQ(GameController::GameOverReason(), "again");
    // The flag is still true once the score has gone out, so it cannot be read as "not yet
    // submitted".
    EXPECT_TRUE(controller().shouldSubmitScore);
}

TEST_F(GameControllerTest, ANestedRequestForTheCurrentStateReturnsAtOnce) {
    Engine::Subscription nested = GameController::OnGameStateChanged.Subscribe([](GameState s) {
        // This asks for GameOver while GameOver is being announced. The new state must be stored
        // before the event is raised, or the two calls would repeat without end.
        if (s == GameState::GameOver) GameController::GameOver("OUT OF LIVES");
    });
    // No reason is passed here, so the text checked below can only come from the nested call.
    controller().ChangeGameState(GameState::GameOver);
    nested.Release();
    EXPECT_EQ(raised, (std::vector<GameState>{GameState::GameOver}));
    EXPECT_EQ(leaderboard.size(), 1u);
    EXPECT_EQ(GameController::GameOverReason(), "OUT OF LIVES");
}

TEST_F(GameControllerTest, EveryScoreWriteRaisesEvenWhenUnchanged) {
    std::vector<int> scores;
    Engine::Subscriptions listening;
    listening += GameController::OnScoreChanged.Subscribe([&](int s) { scores.push_back(s); });
    GameController::SetScore(5);
    // Unlike a repeated state, a repeated score is not filtered out: listeners hear 5 twice.
    GameController::SetScore(5);
    listening.Release();
    EXPECT_EQ(scores, (std::vector<int>{5, 5}));
}

}  // namespace
}  // namespace FlowTest
