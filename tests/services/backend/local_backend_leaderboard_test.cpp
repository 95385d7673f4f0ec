// Player statistics and the high-score leaderboard.
#include <algorithm>
#include <string>
#include <vector>

#include "services/backend/backend_fixture.h"

namespace BackendTesting {
namespace {

// Writes statistics through the client as signed-in players and reads them back, one player's own
// or ranked over all players. Updates act for whoever signed in last, so AddPlayer signs in first
// and a test has to sign in again before it changes an earlier player's score. Higher scores come
// first, positions count from 0, and equal scores rank by who reached the value earlier. The order
// in which players are added therefore matters wherever scores are equal.
const std::string kHighScore(B::kHighScoreStatistic);

class LocalBackendLeaderboard : public BackendTest {
protected:
    // Signs a player in, names it and gives it a high score.
    std::string AddPlayer(const std::string& name, std::int32_t score) {
        // The sign-in id is "id-" and the name, so a test can come back as the player "First" with
        // SignIn("id-First"). The id returned is the one the backend assigned, which is what
        // leaderboard rows carry.
        const std::string id = SignIn("id-" + name);
        EXPECT_TRUE(Ask(&B::Client::UpdateDisplayName, B::UpdateDisplayNameRequest{name}).Ok());
        EXPECT_TRUE(SetScore(score));
        return id;
    }
    // Replaces the current player's value whether the new one is higher or lower.
    bool SetScore(std::int32_t score) {
        return Ask(&B::Client::UpdatePlayerStatistics,
                   B::UpdatePlayerStatisticsRequest{{{kHighScore, score}}})
            .Ok();
    }
    std::vector<B::LeaderboardRow> Board(std::int32_t start, std::int32_t count) {
        auto answer = Ask(&B::Client::GetLeaderboard, B::GetLeaderboardRequest{kHighScore, start, count});
        EXPECT_TRUE(answer.Ok()) << answer.error->report;
        return answer.Ok() ? answer.Value().leaderboard : std::vector<B::LeaderboardRow>{};
    }
    // With no names the request asks for everything the player has. A name the player has no value
    // for is left out of the answer and is not an error.
    std::vector<B::StatisticValue> Statistics(std::vector<std::string> names = {}) {
        auto answer = Ask(&B::Client::GetPlayerStatistics, B::GetPlayerStatisticsRequest{std::move(names)});
        EXPECT_TRUE(answer.Ok());
        return answer.Ok() ? answer.Value().statistics : std::vector<B::StatisticValue>{};
    }
};

TEST_F(LocalBackendLeaderboard, StatisticsAreReplacedAndReadBackByName) {
    SignIn("player");
    EXPECT_TRUE(Statistics().empty()) << "a new player has no statistics";

    ASSERT_TRUE(SetScore(120));
    ASSERT_TRUE(SetScore(80));  // the game compares scores itself; the backend keeps the last value
    ASSERT_TRUE(Ask(&B::Client::UpdatePlayerStatistics,
                    B::UpdatePlayerStatisticsRequest{{{"Coins", 7}, {"Distance", -3}}})
                    .Ok());
    // An update leaves the statistics it does not name alone: the high score is still 80 after
    // Coins and Distance are set. The list is compared in order.
    EXPECT_EQ(Statistics(),
              (std::vector<B::StatisticValue>{{"Coins", 7}, {"Distance", -3}, {kHighScore, 80}}));
    EXPECT_EQ(Statistics({kHighScore}), (std::vector<B::StatisticValue>{{kHighScore, 80}}));
    EXPECT_TRUE(Statistics({"Unknown"}).empty());

    RestartProcess();
    SignIn("player");
    EXPECT_EQ(Statistics({kHighScore}), (std::vector<B::StatisticValue>{{kHighScore, 80}}));

    SignIn("other");
    EXPECT_TRUE(Statistics().empty()) << "statistics belong to one player";
}

TEST_F(LocalBackendLeaderboard, BadStatisticRequestsAreRefused) {
    SignIn("player");
    ExpectError(Ask(&B::Client::UpdatePlayerStatistics, B::UpdatePlayerStatisticsRequest{}),
                B::ErrorCode::InvalidParameter, "UpdatePlayerStatistics");
    // The first entry is valid and the second has a name of 51 characters. The whole request is
    // refused, so the valid score must not be stored either.
    ExpectError(Ask(&B::Client::UpdatePlayerStatistics,
                    B::UpdatePlayerStatisticsRequest{{{kHighScore, 5}, {std::string(51, 's'), 1}}}),
                B::ErrorCode::InvalidParameter, "UpdatePlayerStatistics");
    EXPECT_TRUE(Statistics().empty()) << "a refused update changes nothing";
    // An empty name inside the list is refused, unlike an empty list, which asks for everything.
    ExpectError(Ask(&B::Client::GetPlayerStatistics, B::GetPlayerStatisticsRequest{{""}}),
                B::ErrorCode::InvalidParameter, "GetPlayerStatistics");
}

TEST_F(LocalBackendLeaderboard, RanksHighestFirstWithPositionsNamesAndPages) {
    // 25 players with scores 1000, 990, ... 760, signed up in shuffled order.
    std::vector<int> order(25);
    // 7 and 25 have no common factor, so this gives each number from 0 to 24 once: 0, 7, 14, 21, 3
    // and so on. The board cannot look right just because players signed up in ranking order.
    for (int i = 0; i < 25; ++i) order[i] = (i * 7) % 25;
    for (int rank : order) {
        char name[16];
        // The number serves as name, score and expected position at once: rank 3 is "Player 03"
        // with 1000 - 30 = 970.
        std::snprintf(name, sizeof name, "Player %02d", rank);
        AddPlayer(name, 1000 - 10 * rank);
    }

    struct Page {
        std::int32_t start;
        std::int32_t count;
        std::size_t rows;
    };
    // With 25 players, a page of 20 from position 20 has 5 rows, and one from 24 has a single row.
    // Starting at 25, just past the end, gives an empty page and not an error.
    const std::vector<Page> pages = {{0, 20, 20}, {20, 20, 5},  {0, 1, 1},
                                     {3, 4, 4},   {24, 100, 1}, {25, 20, 0}};
    for (const auto& page : pages) {
        SCOPED_TRACE(::testing::Message() << "start " << page.start << " count " << page.count);
        const auto rows = Board(page.start, page.count);
        ASSERT_EQ(rows.size(), page.rows);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Positions count over the whole board, not within the page: the first row of the page
            // starting at 3 has position 3.
            const int rank = page.start + static_cast<int>(i);
            char name[16];
            std::snprintf(name, sizeof name, "Player %02d", rank);
            EXPECT_EQ(rows[i].position, rank);
            EXPECT_EQ(rows[i].displayName, name);
            EXPECT_EQ(rows[i].statValue, 1000 - 10 * rank);
            EXPECT_FALSE(rows[i].playerId.empty());
        }
    }
}

TEST_F(LocalBackendLeaderboard, EqualScoresRankInTheOrderTheyWereReached) {
    const std::string first = AddPlayer("First", 50);
    const std::string second = AddPlayer("Second", 50);
    const std::string third = AddPlayer("Third", 40);

    auto rows = Board(0, 20);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].playerId, first);
    EXPECT_EQ(rows[1].playerId, second);

    // Sending the same score again keeps the place; reaching it anew goes behind the others.
    SignIn("id-First");
    ASSERT_TRUE(SetScore(50));
    rows = Board(0, 20);
    EXPECT_EQ(rows[0].playerId, first);
    // Falling to 10 and climbing back counts as reaching 50 later than Second did, so the order
    // changes from First, Second, Third to Second, First, Third.
    ASSERT_TRUE(SetScore(10));
    ASSERT_TRUE(SetScore(50));
    rows = Board(0, 20);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].playerId, second);
    EXPECT_EQ(rows[1].playerId, first);
    EXPECT_EQ(rows[2].playerId, third);
}

TEST_F(LocalBackendLeaderboard, PlayersWithoutTheStatisticOrANameStillAppearCorrectly) {
    SignIn("no-score");  // never scores: not on the board
    const std::string unnamed = SignIn("unnamed");
    ASSERT_TRUE(SetScore(5));
    auto rows = Board(0, 20);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].playerId, unnamed);
    EXPECT_EQ(rows[0].displayName, "");

    // A statistic that no player has gives an empty board, whereas an empty statistic name is
    // refused.
    auto other = Ask(&B::Client::GetLeaderboard, B::GetLeaderboardRequest{"NobodyHasThis", 0, 20});
    ASSERT_TRUE(other.Ok());
    EXPECT_TRUE(other.Value().leaderboard.empty());
}

TEST_F(LocalBackendLeaderboard, RefusesBadPages) {
    SignIn("player");
    struct Bad {
        std::string statistic;
        std::int32_t start;
        std::int32_t count;
    };
    // Each row breaks one rule. The counts 0 and 101 lie just outside the accepted range, whose
    // ends 1 and 100 are both used by the paging test above.
    for (const auto& bad :
         std::vector<Bad>{{kHighScore, -1, 20}, {kHighScore, 0, 0}, {kHighScore, 0, 101}, {"", 0, 20}}) {
        SCOPED_TRACE(::testing::Message() << bad.statistic << " " << bad.start << " " << bad.count);
        ExpectError(
            Ask(&B::Client::GetLeaderboard, B::GetLeaderboardRequest{bad.statistic, bad.start, bad.count}),
            B::ErrorCode::InvalidParameter, "GetLeaderboard");
    }
}

}  // namespace
}  // namespace BackendTesting
