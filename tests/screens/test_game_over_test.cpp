// The game-over test screen: its button starts the game-over flow with a fixed score, and a failed
// continue starts it again.
#include "screens/test_game_over.h"
#include "screens_fixture.h"

namespace ScreensTest {
namespace {

// Runs the game-over test screen in a small scene of its own, with the fixture's recorder taking
// the flow's calls. A press of the button makes the screen start a flow; the recorder keeps the
// score and callbacks and answers nothing, so each test plays the answer by calling a callback
// itself. The count of recorded calls shows how many flows were started.
class TestGameOverTest : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        RecordGameOver();
        // The scene that the home callback leads to.
        runtime().RegisterScene("Empty", [] {});
        runtime().RegisterScene("Test", [this] {
            Engine::GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
            Engine::UI::Placement at;
            at.size = {400, 140};
            button = Engine::UI::CreateButton(canvas, "GameOverTest", "Game over", at, "Button");
            screen = canvas->AddComponent<TestGameOver>();
            screen->gameOverTestButton = button;
            Engine::UI::CreateText(canvas, "Zinnets", "0", at)->gameObject().AddComponent<ZinnetsFetcher>();
        });
        runtime().LoadSceneNow("Test");
    }

    // Both belong to the "Test" scene and are set when it is built.
    Engine::UI::Button* button = nullptr;
    TestGameOver* screen = nullptr;
};

TEST_F(TestGameOverTest, EachPressStartsOneFlowWithTheFixedScore) {
    for (std::size_t presses = 1; presses <= 3; ++presses) {
        ASSERT_TRUE(button->Click());
        ASSERT_EQ(gameOverCalls.size(), presses);
        EXPECT_EQ(gameOverCalls.back().score, "2541");
    }
    screen->TestGameOverMethod();
    EXPECT_EQ(gameOverCalls.size(), 4u);
}

TEST_F(TestGameOverTest, AFailedContinueStartsTheFlowAgainAsOftenAsItFails) {
    ASSERT_TRUE(button->Click());
    for (std::size_t failures = 1; failures <= 4; ++failures) {
        // The press made call 1; failing it makes call 2, and back() is then the one to fail next.
        gameOverCalls.back().onContinueFailed();
        ASSERT_EQ(gameOverCalls.size(), failures + 1);
        EXPECT_EQ(gameOverCalls.back().score, "2541");
        EXPECT_EQ(log.Count("Continue failed"), failures);
    }
}

TEST_F(TestGameOverTest, TheOtherCallbacksLogAndOnlyHomeLeaves) {
    ASSERT_TRUE(button->Click());
    // A copy, so the callbacks don't depend on the recorded list.
    const GameOverCall call = gameOverCalls[0];
    call.onContinueWithZinnets();
    call.onContinueWithAds();
    EXPECT_EQ(log.Count("Continuing with game"), 2u);
    // A scene change shows only after a step, so without this one the check below would prove
    // nothing.
    runtime().Step();
    EXPECT_EQ(runtime().ActiveSceneName(), "Test");
    EXPECT_EQ(gameOverCalls.size(), 1u);

    call.onHome();
    EXPECT_EQ(log.Count("Return to main menu"), 1u);
    EXPECT_EQ(Sent("MainMenu"), 1);
    runtime().Step();
    EXPECT_EQ(runtime().ActiveSceneName(), "Empty");
}

TEST_F(TestGameOverTest, AnnouncesTheSceneTwoSecondsAfterItStarts) {
    runtime().Step();
    const double startedAt = Engine::Time::GameTime();
    ASSERT_TRUE(runtime().StepUntil([this] { return Sent("OnGameLoaded") > 0; }, 300));
    // Within one and a half steps, 0.025 seconds.
    EXPECT_NEAR(Engine::Time::GameTime() - startedAt, 2, 1.5 / 60);
    // Long enough for a second announcement to show up if the timer repeated.
    Seconds(3);
    EXPECT_EQ(Sent("OnGameLoaded"), 1);

    auto* fetcher = Engine::FindObjectOfType<ZinnetsFetcher>();
    ASSERT_NE(fetcher, nullptr);
    // The scene never sets this field: the fetcher finds the Text on its own object.
    EXPECT_EQ(fetcher->zinnetsText, fetcher->gameObject().GetComponent<Engine::UI::Text>());
    EXPECT_NE(fetcher->zinnetsText, nullptr);
}

}  // namespace
}  // namespace ScreensTest
