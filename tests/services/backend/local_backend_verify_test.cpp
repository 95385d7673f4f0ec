// High scores proven by their run's replay: the backend runs a stand-in for the game's replay in a
// bounded child process and keeps the score, marked verified, only when the replayed run agrees.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/sql/database.h"
#include "services/backend/backend_fixture.h"
#include "services/backend/backend_store.h"

namespace BackendTesting {
namespace {

using namespace std::chrono_literals;
const std::string kHighScore(B::kHighScoreStatistic);

class LocalBackendVerify : public BackendTest {
protected:
    LocalBackendVerify() {
        verifier_.program = REPLAY_STAND_IN;
        backend().SetScoreVerifier(verifier_);
        SignIn("player");
    }

    // Sends a high score with its replay and waits (in real time: a child process runs) for the answer.
    Answer<B::UpdatePlayerStatisticsResult> Submit(std::int32_t score, std::string replay) {
        // Shared with the callbacks because they may outlive this call: if the wait gives up, a
        // late answer would otherwise write to a local variable that is gone.
        auto answer = std::make_shared<Answer<B::UpdatePlayerStatisticsResult>>();
        client().UpdatePlayerStatistics(
            {.statistics = {{kHighScore, score}}, .runReplay = std::move(replay)},
            [answer](const B::UpdatePlayerStatisticsResult& r) {
                answer->result = r;
                ++answer->answers;
            },
            [answer](const B::BackendError& e) {
                answer->error = e;
                ++answer->answers;
            });
        EXPECT_TRUE(StepUntilAnswered([&] { return answer->answers > 0; })) << "never answered";
        // One more frame gives a second callback the chance to arrive, so the count below catches
        // a request that is answered twice.
        runtime().Step();
        EXPECT_EQ(answer->answers, 1);
        return *answer;
    }

    // Steps frames, letting real time pass between them, until `done`; false after two minutes.
    bool StepUntilAnswered(const std::function<bool()>& done) {
        // A steady clock does not jump when the system time is changed. The limit is well above
        // the 60 seconds of wall time that the bounds test allows a replay.
        const auto giveUp = std::chrono::steady_clock::now() + 120s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            runtime().Step();
            // Gives the child process time to run instead of spinning through frames.
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // This player's row on the board.
    std::optional<B::LeaderboardRow> MyRow() {
        auto board = Ask(&B::Client::GetLeaderboard, B::GetLeaderboardRequest{kHighScore, 0, 10});
        EXPECT_TRUE(board.Ok());
        // The first row is taken as this player's, which holds because these tests score no other
        // player. An empty board gives an empty result, which the bounds test uses to show that
        // nothing was stored.
        if (!board.Ok() || board.Value().leaderboard.empty()) return std::nullopt;
        return board.Value().leaderboard.front();
    }

    void UseVerifier(const Calvora::Services::ScoreVerifierSettings& verifier) {
        verifier_ = verifier;
        backend().SetScoreVerifier(verifier_);
    }

    Calvora::Services::ScoreVerifierSettings verifier_;
};

TEST_F(LocalBackendVerify, AScoreItsReplayReachesIsKeptAsVerified) {
    const auto answer = Submit(120, "score 120");
    ASSERT_TRUE(answer.Ok()) << answer.error->report;
    EXPECT_TRUE(answer.Value().verified);
    const auto row = MyRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->statValue, 120);
    EXPECT_TRUE(row->verified);

    // The mark has to come back from the stored data, since no replay is run again after the
    // restart.
    RestartProcess();
    SignIn("player");
    ASSERT_TRUE(MyRow());
    EXPECT_TRUE(MyRow()->verified) << "the mark is kept with the score";
}

// A client that sends no replay still counts, shown as unverified; it replaces a verified value of
// its own player like any update does.
TEST_F(LocalBackendVerify, AScoreWithoutAReplayIsKeptUnverified) {
    ASSERT_TRUE(Submit(120, "score 120").Ok());
    const auto answer = Submit(150, "");
    ASSERT_TRUE(answer.Ok());
    EXPECT_FALSE(answer.Value().verified);
    ASSERT_TRUE(MyRow());
    EXPECT_EQ(MyRow()->statValue, 150);
    EXPECT_FALSE(MyRow()->verified);

    // Empty settings name no program. A replay that would prove 160 is then kept as unverified and
    // not refused, unlike a program that is named but not there, which gives
    // VerificationUnavailable in the bounds test.
    UseVerifier({});
    const auto unchecked = Submit(160, "score 160");
    ASSERT_TRUE(unchecked.Ok());
    EXPECT_FALSE(unchecked.Value().verified) << "no verifier: nothing is proven";
}

TEST_F(LocalBackendVerify, ARefusedSubmissionSaysWhyAndChangesNothing) {
    // Sets a verified 50 as the value that each refusal below has to leave alone, mark included.
    ASSERT_TRUE(Submit(50, "score 50").Ok());
    struct Case {
        const char* what;
        std::int32_t score;
        std::string replay;
        B::ErrorCode code;
        const char* reportSays;
    };
    // The score has to equal the replayed one: against 120, both 121 and 119 are refused. The
    // codes tell a replay that disagrees from one the replayer rejects and from a run that ends
    // without a result.
    const Case cases[] = {
        {"a score above its replay's", 121, "score 120", B::ErrorCode::ScoreNotVerified, "scores 120"},
        {"a score below its replay's", 119, "score 120", B::ErrorCode::ScoreNotVerified, "says 119"},
        {"a replay the replayer refuses", 120, "refuse", B::ErrorCode::InvalidReplay, "not a replay"},
        {"a replay that ends without a summary", 120, "silent", B::ErrorCode::VerificationUnavailable,
         "without a summary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = Submit(c.score, c.replay);
        ExpectError(answer, c.code, "UpdatePlayerStatistics");
        if (answer.error) {
            EXPECT_NE(answer.error->report.find(c.reportSays), std::string::npos) << answer.error->report;
        }
        const auto row = MyRow();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->statValue, 50);
        EXPECT_TRUE(row->verified);
    }
}

// Each bound on the replay, with a stand-in that would prove the score if the bound were not there.
TEST_F(LocalBackendVerify, AReplayBeyondItsBoundsIsRefused) {
    struct Case {
        const char* what;
        std::string replay;
        // Changes one setting of a fresh verifier, so a case meets a single limit and the others
        // stay out of its way.
        std::function<void(Calvora::Services::ScoreVerifierSettings&)> bound;
        B::ErrorCode code;
    };
    // The oversized replay has 9 + 200 = 209 bytes against a limit of 100 and is refused as a bad
    // replay. Limits met while running, like a program that cannot be started, give
    // VerificationUnavailable instead, because the replay was neither proven nor disproven.
    const Case cases[] = {
        {"a replay too large to take", "score 120" + std::string(200, ' '),
         [](auto& v) { v.maxReplayBytes = 100; }, B::ErrorCode::InvalidReplay},
        {"a replay that runs past its time", "sleep 600 120", [](auto& v) { v.bounds.wallTime = 500ms; },
         B::ErrorCode::VerificationUnavailable},
        {"a replay that burns too much CPU", "spin 3 120", [](auto& v) { v.bounds.cpuSeconds = 1; },
         B::ErrorCode::VerificationUnavailable},
        {"a replay that takes too much memory", "alloc 1024 120",
         [](auto& v) { v.bounds.addressSpaceBytes = 256ull << 20; }, B::ErrorCode::VerificationUnavailable},
        {"a replay that prints too much", "flood 1048576 120",
         [](auto& v) { v.bounds.stdoutBytes = 64 * 1024; }, B::ErrorCode::VerificationUnavailable},
        {"a replayer that is not there", "score 120", [](auto& v) { v.program = "/nonexistent/trundlo"; },
         B::ErrorCode::VerificationUnavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Calvora::Services::ScoreVerifierSettings verifier;
        verifier.program = REPLAY_STAND_IN;
        // Set before the case's own bound, which has to be able to replace it with 500ms. For the
        // other cases the long time makes sure that their own limit ends the run first.
        verifier.bounds.wallTime = 60s;
        c.bound(verifier);
        UseVerifier(verifier);
        const auto answer = Submit(120, c.replay);
        ExpectError(answer, c.code, "UpdatePlayerStatistics");
        // No score was stored before in this test, so an empty board shows that the refused one
        // was not kept, not even as unverified.
        EXPECT_FALSE(MyRow()) << "nothing stored";
    }
}

// Requests made after a submission are answered after it, with what it stored; the frames go on
// meanwhile.
TEST_F(LocalBackendVerify, LaterRequestsWaitForTheScoreBeingProven) {
    std::vector<std::string> answers;
    // Sent directly and not through Submit, which would wait for the answer before the second
    // request could be made.
    client().UpdatePlayerStatistics(
        {.statistics = {{kHighScore, 70}}, .runReplay = "sleep 1 70"},
        [&](const B::UpdatePlayerStatisticsResult& r) {
            answers.push_back(r.verified ? "verified" : "kept");
        },
        [&](const B::BackendError& e) { answers.push_back(e.report); });
    std::optional<B::LeaderboardRow> seen;
    // Asked before a single frame has run. Answered at once, it would show an empty board;
    // answered in turn, it has to show the proven 70.
    client().GetLeaderboard(
        {kHighScore, 0, 10},
        [&](const B::LeaderboardReply& r) {
            answers.push_back("board");
            if (!r.leaderboard.empty()) seen = r.leaderboard.front();
        },
        [&](const B::BackendError& e) { answers.push_back(e.report); });
    const std::int64_t before = runtime().frameCount();
    ASSERT_TRUE(StepUntilAnswered([&] { return answers.size() == 2; }));
    // Shows that waiting for the child does not block a frame: the runtime goes on stepping while
    // the later request is held back.
    EXPECT_GT(runtime().frameCount(), before + 2) << "frames ran while the replay did";
    EXPECT_EQ(answers, (std::vector<std::string>{"verified", "board"}));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->statValue, 70);
    EXPECT_TRUE(seen->verified);
}

// A data file from before verification gains the mark's column; its scores stay unverified.
TEST_F(LocalBackendVerify, ScoresOfAnOlderDataFileStayUnverified) {
    // Stored as verified, so the unverified result at the end comes from losing the column and not
    // from how the score was sent.
    ASSERT_TRUE(Submit(90, "score 90").Ok());
    // Ends the running backend before its file is changed by hand. The block below then closes its
    // own connection before the backend opens the file again.
    Restart();
    {
        auto db = Engine::Sql::Database::OpenPrivateFile(
            settings_.dataFolder / Calvora::Services::BackendDetail::BackendStore::kFileName);
        db.Exec("ALTER TABLE statistics DROP COLUMN verified");
    }
    // Uses the same settings and so the same data folder; opening the store has to cope with the
    // table that now lacks the column.
    StartBackend(settings_);
    ASSERT_TRUE(backend().StorageUsable());
    SignIn("player");
    const auto row = MyRow();
    ASSERT_TRUE(row);
    // The score itself survives. Its mark went with the column and must read as false, since
    // nothing in the file proves it any more.
    EXPECT_EQ(row->statValue, 90);
    EXPECT_FALSE(row->verified);
}

}  // namespace
}  // namespace BackendTesting
