// The replay that the game-over flow can ask for when it submits a score: read at that moment, it
// plays back, in the real executable, to the very score that was submitted.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "flow/game_controller.h"
#include "flow/replay_format.h"
#include "flow/run_replay.h"
#include "flow/seams.h"
#include "platform/engine.h"
#include "platform/popups.h"
#include "platform/ui.h"
#include "player/player.h"
#include "scenes/game_scene.h"
#include "support/engine_fixture.h"
#include "support/game_run.h"
#include "trundlo/autopilot.h"
#include "trundlo/run_recorder.h"

namespace {

using namespace Calvora;

// Takes what a bridge would submit: the score and the run's replay.
class Submission final : public Trundlo::GameOverFlow {
public:
    void SetLeaderboardStats(int score) override {
        submitted = score;
        replay = Trundlo::LastRunReplay();
    }
    void StartGameOver(const std::string&, Trundlo::GameOverCallback, Trundlo::GameOverCallback,
                       Trundlo::GameOverCallback, Trundlo::GameOverCallback) override {}
    std::optional<int> submitted;
    std::string replay;
};

class RunReplaySeamTest : public TestSupport::EngineTest {
protected:
    // Lets the autopilot play until the game-over flow is handed a score.
    void PlayToTheCrash(Submission& submission, std::uint32_t pilotSeed) {
        submission.submitted.reset();
        App::Autopilot pilot(pilotSeed, 0.3);
        for (int frame = 0; frame < 20000 && !submission.submitted; ++frame) {
            pilot.Think();
            runtime().Step();
        }
    }

    // Plays a submitted replay in the real executable.
    TestSupport::GameRun ReplayInTheProgram(const std::string& replay) {
        const std::filesystem::path file = folder_.Path() / "submitted.replay";
        std::ofstream(file, std::ios::binary) << replay;
        return TestSupport::RunGame("--summary --replay '" + file.string() + "'", folder_.Path(),
                                    TestSupport::Stderr::Dropped);
    }

private:
    TestSupport::TempDir folder_;
};

TEST_F(RunReplaySeamTest, WithNothingRecordingTheReplayIsEmpty) {
    EXPECT_EQ(Trundlo::LastRunReplay(), "");
}

TEST_F(RunReplaySeamTest, TheReplayReadAtTheGameOverPlaysBackToTheSubmittedScore) {
    ASSERT_TRUE(Scenes::RegisterScenes({}));
    Submission submission;
    Trundlo::GameOverFlowSeam::Registration flow(submission);
    std::optional<App::RunRecorder> recorder;
    recorder.emplace(runtime(), 6, false);
    EXPECT_EQ(Trundlo::LastRunReplay(), "") << "a replay before any run was played";
    runtime().LoadSceneNow("Game");
    PlayToTheCrash(submission, 6);
    ASSERT_TRUE(submission.submitted) << "the run never ended";
    ASSERT_FALSE(submission.replay.empty());
    auto decoded = Trundlo::Replay::Decode(submission.replay);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->seed, 6u);
    recorder.reset();
    EXPECT_EQ(Trundlo::LastRunReplay(), "") << "the recorder is gone but its replay is still offered";

    const TestSupport::GameRun replayed = ReplayInTheProgram(submission.replay);
    ASSERT_EQ(replayed.exitCode, 0) << replayed.out;
    const nlohmann::json summary = TestSupport::LastJsonLine(replayed.out);
    ASSERT_TRUE(summary.is_object()) << replayed.out;
    EXPECT_EQ(summary["score"], *submission.submitted);
    EXPECT_EQ(summary["state"], "GameOver");
    EXPECT_EQ(summary["crashed"], true);
}

TEST_F(RunReplaySeamTest, ASecondRunOfTheSessionReplaysFromItsOwnSeed) {
    // A player's second run after going home: its randomness must not go on from the first run's.
    ASSERT_TRUE(Scenes::RegisterScenes({}));
    Submission submission;
    Trundlo::GameOverFlowSeam::Registration flow(submission);
    App::RunRecorder recorder(runtime(), 21, false);
    runtime().LoadSceneNow("Game");
    PlayToTheCrash(submission, 1);
    ASSERT_TRUE(submission.submitted);
    Engine::SceneManager::LoadScene("Empty");
    runtime().StepFrames(5);
    Engine::SceneManager::LoadScene("Game");
    runtime().Step();
    PlayToTheCrash(submission, 2);
    ASSERT_TRUE(submission.submitted) << "the second run never ended";
    auto decoded = Trundlo::Replay::Decode(submission.replay);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->seed, 22u);

    const TestSupport::GameRun replayed = ReplayInTheProgram(submission.replay);
    ASSERT_EQ(replayed.exitCode, 0) << replayed.out;
    const nlohmann::json summary = TestSupport::LastJsonLine(replayed.out);
    EXPECT_EQ(summary["score"], *submission.submitted);
}

TEST_F(RunReplaySeamTest, TapsThatAPopupAroundTheGameTookDoNotReachTheReplay) {
    // A message of the services pops up over a run (a notification): the taps on it never reached
    // the game, and the replay, which has no such popup, must not hand them to the game either.
    ASSERT_TRUE(Scenes::RegisterScenes({}));
    Engine::Popups::PopupTemplate message;
    message.name = "ServiceMessage";
    Engine::Popups::Register(message);
    Submission submission;
    Trundlo::GameOverFlowSeam::Registration flow(submission);
    App::RunRecorder recorder(runtime(), 12, false);
    runtime().LoadSceneNow("Game");
    runtime().StepFrames(300);  // driving, past the countdown
    ASSERT_EQ(Trundlo::GameController::CurrentGameState(), Trundlo::GameState::InGame);
    Engine::Popups::Popup popup = Engine::Popups::Get("ServiceMessage");
    popup.Show();
    runtime().StepFrames(30);
    const Engine::Vector2 view = Engine::UI::ViewSize();
    for (int tap = 0; tap < 6; ++tap) {
        Engine::UI::InjectPointerDown(view.x / 2, view.y / 2);
        runtime().StepFrames(3);
        Engine::UI::InjectPointerUp(view.x / 2, view.y / 2);
        runtime().StepFrames(17);
    }
    EXPECT_TRUE(Trundlo::Player::_instance->isGrounded) << "a tap reached the auto through the popup";
    popup.Hide();
    PlayToTheCrash(submission, 12);
    ASSERT_TRUE(submission.submitted) << "the run never ended";
    const std::int64_t crashFrame = recorder.RunFrame();

    const TestSupport::GameRun replayed = ReplayInTheProgram(submission.replay);
    ASSERT_EQ(replayed.exitCode, 0) << replayed.out;
    const nlohmann::json summary = TestSupport::LastJsonLine(replayed.out);
    EXPECT_EQ(summary["score"], *submission.submitted);
    EXPECT_EQ(summary["crash_frame"], crashFrame);
}

TEST_F(RunReplaySeamTest, AWindowThatLostFocusPausesTheReplayAtTheSameFrame) {
    // Focus reaches the game as the window's news, not as input: the run pauses, and the player
    // resumes it after a while. The replay must pause, and resume, where the run did.
    ASSERT_TRUE(Scenes::RegisterScenes({}));
    Submission submission;
    Trundlo::GameOverFlowSeam::Registration flow(submission);
    App::RunRecorder recorder(runtime(), 14, false);
    runtime().LoadSceneNow("Game");
    runtime().StepFrames(400);
    ASSERT_EQ(Trundlo::GameController::CurrentGameState(), Trundlo::GameState::InGame);
    runtime().SetApplicationFocus(false);
    runtime().StepFrames(2);
    ASSERT_EQ(Trundlo::GameController::CurrentGameState(), Trundlo::GameState::Paused);
    runtime().SetApplicationFocus(true);
    runtime().StepFrames(150);
    Engine::GameObject* resume = Engine::FindObject("Resume");
    ASSERT_NE(resume, nullptr);
    Engine::UI::InjectTap(*resume);
    PlayToTheCrash(submission, 14);
    ASSERT_TRUE(submission.submitted) << "the run never ended";
    const std::int64_t crashFrame = recorder.RunFrame();

    const TestSupport::GameRun replayed = ReplayInTheProgram(submission.replay);
    ASSERT_EQ(replayed.exitCode, 0) << replayed.out;
    const nlohmann::json summary = TestSupport::LastJsonLine(replayed.out);
    EXPECT_EQ(summary["score"], *submission.submitted);
    EXPECT_EQ(summary["crash_frame"], crashFrame);
}

}  // namespace
