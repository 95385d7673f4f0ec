// The result card after a crash in the real game scene: distance, coins, score and the device's
// best side by side, "New best!" only when the run beat the best kept from earlier runs.
#include "screens/result_totals.h"

#include "platform/prefs.h"
#include "screens_fixture.h"

namespace ScreensTest {
namespace {

class ResultTotalsTest : public ScreensFixture {
protected:
    struct Card {
        std::string kms, coins, score, best;
        bool newBest = false;
    };
    // One run of the real scene that crashes with `coins` collected; what the card then shows.
    Card Crash(int coins) {
        LoadGame();
        EXPECT_TRUE(
            runtime().StepUntil([] { return GameController::CurrentGameState() == GameState::InGame; }, 400));
        runtime().StepFrames(10);
        DataManager::SetCoinsCollected(coins);
        runtime().Step();
        GameController::GameOver("OUT OF LIVES");
        runtime().Step();
        auto* totals = Engine::FindObject("Result")->GetComponent<ResultTotals>();
        EXPECT_TRUE(menu().gameOverPanel->gameObject().ActiveInHierarchy());
        return {menu().totalKMS->text, menu().totalCoins->text, totals->scoreText->text,
                totals->bestText->text, totals->newBest->ActiveInHierarchy()};
    }
};

TEST_F(ResultTotalsTest, TheCardShowsTheRunAndTheBestOfEveryRunSoFar) {
    RecordGameOver();
    const Card first = Crash(40);
    const int firstScore = GameController::Score();
    EXPECT_EQ(first.coins, "40");
    EXPECT_EQ(first.kms, std::to_string(DataManager::WholeKm(DataManager::KmsTravelled())));
    EXPECT_EQ(first.score, std::to_string(firstScore));
    EXPECT_EQ(first.best, first.score);
    EXPECT_TRUE(first.newBest) << "the first run beats nothing kept";
    EXPECT_EQ(Engine::PlayerPrefs::GetInt(ResultTotals::kBestKey), firstScore);

    // A worse run: the best stays, with no "New best!".
    const Card second = Crash(5);
    EXPECT_LT(GameController::Score(), firstScore);
    EXPECT_EQ(second.best, std::to_string(firstScore));
    EXPECT_FALSE(second.newBest);

    // A better one after a restart of the program: the kept best is beaten.
    Restart();
    RecordGameOver();
    const Card third = Crash(firstScore + 50);
    EXPECT_EQ(third.best, third.score);
    EXPECT_TRUE(third.newBest);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt(ResultTotals::kBestKey), GameController::Score());
}

}  // namespace
}  // namespace ScreensTest
