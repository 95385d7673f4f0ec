/*
 * Drives the start countdown, the resume countdown and the input handler inside a loaded scene,
 * and judges them by the events they raise and the state they leave. Loading comes first, because
 * that is when the fixture's component pointers are filled. Handlers record into locals by
 * reference, so the tests that listen release them before those locals go away.
 */
#include <gtest/gtest.h>

#include "flow_fixture.h"

namespace FlowTest {
namespace {

using CountDownTest = FlowFixture;

// Both handlers append to one list, so it shows the order across two separate events. The second
// call finds the state already InGame: no state change is raised, yet the countdown event comes
// again.
TEST_F(CountDownTest, EndComesAfterTheStateChangeAndRepeats) {
    Load();
    std::vector<std::string> order;
    Engine::Subscriptions listening;
    listening +=
        GameController::OnGameStateChanged.Subscribe([&](GameState s) { order.push_back(GameStateName(s)); });
    listening +=
        CountDown::OnCountDownStateChanged.Subscribe([&](CountDownState) { order.push_back("End"); });
    countDown->OnCountDown();
    countDown->OnCountDown();
    listening.Release();
    EXPECT_EQ(order, (std::vector<std::string>{"InGame", "End", "End"}));
}

TEST_F(CountDownTest, ResumeCountDownRequestsInGameInFrame3NPlus1) {
    struct Case {
        float maxTimer;
        int frames;
    };
    // The counts fit N = floor(maxTimer / 4) + 1: 8 gives N = 3 and 10 frames, while 7.9 gives N =
    // 2 and 7 frames.
    const Case cases[] = {{10000, 3 * 2501 + 1}, {3, 4}, {8, 3 * 3 + 1}, {7.9f, 3 * 2 + 1}};
    for (const Case& c : cases) {
        Load();
        runtime().Step();
        controller().ChangeGameState(GameState::InGame);
        // Pause and resume leave the state at CountDown with time scale 0, so the countdown has to
        // advance without scaled time.
        GameController::PauseGame();
        GameController::ResumeGame();
        resumeCountDown->maxCountDownTimer = c.maxTimer;
        resumeCountDown->gameObject().SetActive(true);
        EXPECT_EQ(resumeImage->sprite, "Three");
        int frames = 0;
        std::vector<std::string> shown{resumeImage->sprite};
        // The bound ends the loop if InGame never comes; the longest case needs 7504 frames.
        while (GameController::CurrentGameState() != GameState::InGame && frames < 20000) {
            runtime().Step();
            ++frames;
            if (shown.back() != resumeImage->sprite) shown.push_back(resumeImage->sprite);
        }
        EXPECT_EQ(frames, c.frames) << c.maxTimer;
        EXPECT_EQ(shown, (std::vector<std::string>{"Three", "Two", "One", "Go"})) << c.maxTimer;
        EXPECT_FALSE(resumeCountDown->gameObject().ActiveSelf());
        EXPECT_EQ(Engine::Time::TimeScale(), 1);
    }
}

using InputTest = FlowFixture;

TEST_F(InputTest, HoldRaisesOncePerFrameAndPauseSilencesEverything) {
    Load();
    int taps = 0, holds = 0, releases = 0;
    Engine::Subscriptions listening;
    listening += InputHandler::OnTapAction.Subscribe([&] { ++taps; });
    listening += InputHandler::OnTapHoldAction.Subscribe([&] { ++holds; });
    listening += InputHandler::OnTapReleaseHoldAction.Subscribe([&] { ++releases; });
    input->OnPointerDown({});
    runtime().StepFrames(3);
    input->OnTap();
    input->OnPointerUp({});
    EXPECT_EQ(holds, 3);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(releases, 1);

    // The handler reads this flag through the menu seam. The totals below must stay at the 3, 1
    // and 1 of the first half.
    menuPaused = true;
    input->OnPointerDown({});
    runtime().StepFrames(2);
    input->OnTap();
    input->OnPointerUp({});
    EXPECT_FALSE(input->isPointerDown);
    EXPECT_EQ(holds, 3);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(releases, 1);
    listening.Release();

    // With nobody listening nothing is raised and nothing fails.
    menuPaused = false;
    input->OnPointerDown({});
    runtime().Step();
    input->OnTap();
    input->OnPointerUp({});
}

}  // namespace
}  // namespace FlowTest
