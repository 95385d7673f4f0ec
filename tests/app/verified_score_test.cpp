// Verified high scores end to end: a registered player's run is recorded as it is played, the bridge
// sends its score with its replay at the game over, and the embedded backend replays it in the real
// game executable before it keeps the score; the leaderboard's row shows the mark. A forged score, an
// edited replay, one cut short or too large, and a replayer that never ends are all refused.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "bridge/leaderboard_item_ui.h"
#include "flow/game_controller.h"
#include "flow/replay_format.h"
#include "flow/run_replay.h"
#include "flow/seams.h"
#include "runtime/render/render_system.h"
#include "support/bridge_fixture.h"
#include "support/text_bounds.h"
#include "trundlo/autopilot.h"
#include "trundlo/run_recorder.h"

namespace BridgeTest {
namespace {

using namespace std::chrono_literals;
using Calvora::KeldBridge;

// Hands the bridge a replay of the test's choosing in place of the recorder's.
class ChosenReplay final : public Calvora::Trundlo::RunRecording {
public:
    explicit ChosenReplay(std::string replay) : replay_(std::move(replay)) {}
    std::string EncodedReplay() override { return replay_; }

private:
    std::string replay_;
};

class VerifiedScoreTest : public BridgeFixture {
protected:
    void SetUp() override {
        StoreRegisteredUser();
        MakeBridge({.withMenu = true});
        recorder_.emplace(runtime(), 11, true);
        ASSERT_TRUE(StartUpAndLogIn());
        ASSERT_FALSE(KeldBridge::IsGuest());
    }
    void TearDown() override {
        recorder_.reset();
        BridgeFixture::TearDown();
    }

    // Steps frames, letting real time pass for the replay's child process, until `done`.
    bool WaitFor(const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + 150s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            StepFrames(1);
        }
        return true;
    }

    // Plays the game from the menu's play button with the autopilot until the bridge has submitted
    // the run's score and shown the board that follows.
    void PlayARun() {
        ASSERT_TRUE(Menu()->playButton->Click());
        Calvora::App::Autopilot pilot(11, 0.2);
        ASSERT_TRUE(runtime().StepUntil(
            [&] {
                pilot.Think();
                return Calvora::Trundlo::GameController::CurrentGameState() ==
                       Calvora::Trundlo::GameState::GameOver;
            },
            30000));
        ASSERT_TRUE(WaitFor([&] { return !recorder->With("leaderboard:").empty(); }));
    }

    // Submits `score` with `replay` as the game controller's game over does, and waits for the board.
    void Submit(int score, std::string replay) {
        ChosenReplay chosen(std::move(replay));
        Calvora::Trundlo::RunRecordingSeam::Registration registered(chosen);
        const std::size_t boards = recorder->With("leaderboard:").size();
        Calvora::Trundlo::GameOverFlowSeam::Current().SetLeaderboardStats(score);
        ASSERT_TRUE(WaitFor([&] { return recorder->With("leaderboard:").size() > boards; }));
    }

    // Log lines that hold `text`.
    std::size_t Said(const std::string& text) const {
        std::size_t lines = 0;
        for (const auto& line : log.Lines()) lines += line.text.find(text) != std::string::npos ? 1 : 0;
        return lines;
    }

    // The logged-in player's row of the last board.
    std::optional<Engine::Backend::LeaderboardRow> MyRow() {
        for (const auto& row : recorder->lastLeaderboard.leaderboard)
            if (row.playerId == Bridge()->vantaroId) return row;
        return std::nullopt;
    }

    std::optional<Calvora::App::RunRecorder> recorder_;
};

TEST_F(VerifiedScoreTest, AGenuineRunIsVerifiedAndMarkedAndForgeriesAreRefused) {
    PlayARun();
    const int score = Bridge()->highscore;
    const std::string genuine = Bridge()->highscoreReplay;
    ASSERT_GT(score, 0);
    ASSERT_FALSE(genuine.empty()) << "the game over sent no replay";
    EXPECT_TRUE(log.Contains("The score was verified by its replay")) << "the genuine run was not proven";
    ASSERT_TRUE(MyRow());
    EXPECT_EQ(MyRow()->statValue, score);
    EXPECT_TRUE(MyRow()->verified);

    // The board's row shows the mark, and only that row.
    StepFrames(2);
    int marked = 0;
    for (Engine::GameObject* row : Menu()->leaderboardContentTransform->Children()) {
        if (row->IsDestroyed()) continue;
        auto* item = row->GetComponent<Calvora::LeaderboardItemUI>();
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->verifiedMark, nullptr);
        if (item->verifiedMark->ActiveSelf()) ++marked;
    }
    EXPECT_EQ(marked, 1);

    // Forgeries, each claiming more than the stored best so the bridge sends it.
    auto decoded = Calvora::Trundlo::Replay::Decode(genuine);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_FALSE(decoded->events.empty()) << "the autopilot never touched the screen";
    Calvora::Trundlo::Replay::Recording withoutATap = *decoded;
    withoutATap.events.erase(withoutATap.events.begin());
    std::string miscounted = genuine;
    const std::size_t count = miscounted.rfind("\"events\":");
    ASSERT_NE(count, std::string::npos);
    miscounted.insert(count + 9, "1");
    struct Case {
        const char* what;
        int claimed;
        std::string replay;
        const char* logged;
    };
    const Case cases[] = {
        {"the score raised", score + 1, genuine, "Score does not match its replay"},
        {"a tap taken out of the replay, counts mended", score + 1,
         Calvora::Trundlo::Replay::Encode(withoutATap), "Score does not match its replay"},
        {"a byte of the replay edited", score + 1, miscounted, "Invalid replay"},
        {"the replay cut short", score + 1, genuine.substr(0, genuine.size() / 2), "Invalid replay"},
        {"a replay larger than any run", score + 1,
         genuine + std::string(Calvora::Trundlo::Replay::kMaxBytes, '\n'), "Replay too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t refusals = Said(c.logged);
        Submit(c.claimed, c.replay);
        EXPECT_GT(Said(c.logged), refusals) << "not refused as " << c.logged;
        ASSERT_TRUE(MyRow());
        EXPECT_EQ(MyRow()->statValue, score) << "the board changed";
        EXPECT_TRUE(MyRow()->verified);
    }
    EXPECT_EQ(log.Count("User statistics updated"), 1u) << "only the genuine run was stored";
}

TEST_F(VerifiedScoreTest, AReplayerThatNeverEndsIsKilledAndTheScoreRefused) {
    Calvora::Services::ScoreVerifierSettings stalling;
    stalling.program = REPLAY_STAND_IN;
    stalling.bounds.wallTime = 1s;
    Backend().SetScoreVerifier(stalling);
    // The stand-in reads its "replay" as what to do: sleep for ten minutes, then claim the score.
    Submit(40, "sleep 600 40");
    EXPECT_TRUE(log.Contains("Score verification timed out"));
    EXPECT_FALSE(log.Contains("User statistics updated"));
    EXPECT_FALSE(MyRow()) << "a score nobody proved is on the board";
}

// The board drawn as the player sees it: the verified row's mark is a green badge with a white check,
// inside the row, clear of the name and the score.
TEST_F(VerifiedScoreTest, TheVerifiedMarkIsDrawnReadably) {
    auto renderer = Engine::RenderSystem::CreateOffscreen(runtime(), 1280, 720);
    ASSERT_NE(renderer, nullptr);
    renderer->enabled = false;
    // Other players' high scores, sent without replays.
    ASSERT_NO_FATAL_FAILURE(
        SeedLeaderboard(data_.Path() / "data", {{"Meera", 52}, {"Arjun K", 38}, {"Sunita", 21}}));
    Submit(30, "");  // unverified
    Calvora::Services::ScoreVerifierSettings standIn;
    standIn.program = REPLAY_STAND_IN;
    Backend().SetScoreVerifier(standIn);
    Submit(45, "score 45");
    ASSERT_TRUE(MyRow());
    ASSERT_TRUE(MyRow()->verified);
    StepFrames(2);
    renderer->DrawFrame();
    if (const char* shots = std::getenv("TRUNDLO_TEST_SHOTS"))
        renderer->SaveScreenshot(std::filesystem::path(shots) / "leaderboard-verified.png");
    TestSupport::ExpectTextsInside(*Menu()->leaderboardContentTransform->Parent(), "leaderboard");

    Calvora::LeaderboardItemUI* item = nullptr;
    int rows = 0;
    for (Engine::GameObject* row : Menu()->leaderboardContentTransform->Children()) {
        if (row->IsDestroyed()) continue;
        ++rows;
        auto* shown = row->GetComponent<Calvora::LeaderboardItemUI>();
        if (shown->verifiedMark->ActiveInHierarchy()) {
            EXPECT_EQ(item, nullptr) << "an unverified row is marked";
            item = shown;
        }
    }
    EXPECT_EQ(rows, 4);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->position->text, "2");
    const auto mark = item->verifiedMark->GetComponent<Engine::UI::RectTransform>()->ScreenRect();
    int green = 0, white = 0;
    for (int y = static_cast<int>(mark.y); y < static_cast<int>(mark.y + mark.height); ++y)
        for (int x = static_cast<int>(mark.x); x < static_cast<int>(mark.x + mark.width); ++x) {
            const auto p = renderer->ReadPixel(x, y);
            if (p.g > 120 && p.r < 90 && p.b < 120) ++green;
            if (p.r > 230 && p.g > 230 && p.b > 230) ++white;
        }
    EXPECT_GT(green, 100) << "no badge drawn";
    EXPECT_GT(white, 15) << "no check drawn on the badge";
    const auto score = item->scoreText->DrawnBounds();
    EXPECT_LE(score.x + score.width, mark.x) << "the score runs into the mark";
}

}  // namespace
}  // namespace BridgeTest
