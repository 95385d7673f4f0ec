// Game over through the bridge: the high-score submission and the leaderboard, the leaderboard
// rows of the screen, and the paid continue, against the local services over loopback.
#include <gtest/gtest.h>

#include "bridge/leaderboard_item_ui.h"
#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "flow/seams.h"
#include "platform/popups.h"
#include "support/bridge_fixture.h"
#include "wallet/zinnets_session.h"

namespace BridgeTest {
namespace {

using Calvora::KeldBridge;
using Calvora::Trundlo::DataManager;

class GameOverTest : public BridgeFixture {
protected:
    // Plays the game scene, hands off, until the game-over choices are up (the auto crashes into the
    // first road obstacle). Frames are stepped without waiting for the network: nothing is asked.
    bool PlayUntilChoices() {
        const std::size_t before = recorder->With("gameover:").size();
        return runtime().StepUntil(
            [&] {
                return recorder->With("gameover:").size() > before && Menu()->gameOverPopup.IsValid() &&
                       Menu()->gameOverPopup.State() == Engine::Popups::PopupState::Shown;
            },
            30000);
    }

    std::vector<std::string> LeaderboardPlaces() {
        std::vector<std::string> places;
        for (Engine::GameObject* row : Menu()->leaderboardContentTransform->Children())
            if (!row->IsDestroyed())
                if (auto* item = row->GetComponent<Calvora::LeaderboardItemUI>())
                    places.push_back(item->position->text);
        return places;
    }
};

TEST_F(GameOverTest, ARegisteredUserSubmitsOnlyAStrictlyHigherScoreThenGetsTheLeaderboard) {
    StoreRegisteredUser();
    MakeBridge();
    ASSERT_TRUE(StartUpAndLogIn());
    ASSERT_FALSE(KeldBridge::IsGuest());
    const std::string me = Bridge()->vantaroId;

    struct Case {
        int score;
        bool submitted;
        int best;  // the board's value for this player afterwards
    };
    const Case cases[] = {{50, true, 50}, {50, false, 50}, {20, false, 50}, {0, false, 50}, {90, true, 90}};
    std::size_t submissions = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("score " + std::to_string(c.score));
        const std::size_t answers = recorder->With("leaderboard:").size();
        // What the game controller calls at game over.
        Calvora::Trundlo::GameOverFlowSeam::Current().SetLeaderboardStats(c.score);
        ASSERT_TRUE(StepUntil([&] { return recorder->With("leaderboard:").size() == answers + 1; }));
        if (c.submitted) ++submissions;
        EXPECT_EQ(log.Count("User statistics updated"), submissions);
        const auto& rows = recorder->lastLeaderboard.leaderboard;
        const auto mine =
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.playerId == me; });
        ASSERT_NE(mine, rows.end());
        EXPECT_EQ(mine->statValue, c.best);
        EXPECT_EQ(mine->displayName, KeldBridge::CurrentUser()->displayName);
        EXPECT_LE(rows.size(), 20u);
    }
    EXPECT_TRUE(log.Contains("The player's display name is now: " + KeldBridge::CurrentUser()->displayName));
}

TEST_F(GameOverTest, AGuestsGameOverSendsNothing) {
    MakeBridge();
    ASSERT_TRUE(StartUpAndLogIn());
    ASSERT_TRUE(KeldBridge::IsGuest());
    StepFrames(10);
    const std::size_t pending = Backend().PendingRequests();
    Calvora::Trundlo::GameOverFlowSeam::Current().SetLeaderboardStats(1234);
    EXPECT_EQ(Backend().PendingRequests(), pending);
    StepFrames(60);
    EXPECT_TRUE(recorder->With("leaderboard:").empty());
    EXPECT_FALSE(log.Contains("Saved Score"));
    EXPECT_EQ(Bridge()->highscore, 0);
}

// Each answer is the whole board, so it replaces the rows: two answers never show a player twice.
TEST_F(GameOverTest, LeaderboardAnswersReplaceTheRows) {
    ASSERT_NO_FATAL_FAILURE(
        SeedLeaderboard(data_.Path() / "data", {{"first", 300}, {"second", 200}, {"third", 100}}));
    MakeBridge({.withMenu = true});
    ASSERT_TRUE(StartUpAndLogIn());

    KeldBridge::GetLeaderboard();
    KeldBridge::GetLeaderboard();
    ASSERT_TRUE(StepUntil([&] { return recorder->With("leaderboard:").size() == 2; }));
    StepFrames(2);
    EXPECT_EQ(LeaderboardPlaces(), (std::vector<std::string>{"1", "2", "3"}));
    auto* top = Menu()->leaderboardContentTransform->Child(0)->GetComponent<Calvora::LeaderboardItemUI>();
    EXPECT_EQ(top->scoreText->text, "300");
    EXPECT_FALSE(Menu()->leaderboardEmptyText->gameObject().ActiveSelf());

    const std::size_t destroyed = log.Count("Destroying");
    Menu()->DisplayLeaderboard();
    EXPECT_EQ(log.Count("Destroying"), destroyed + 3);
    ASSERT_TRUE(StepUntil([&] { return recorder->With("leaderboard:").size() == 3; }));
    StepFrames(2);
    EXPECT_EQ(LeaderboardPlaces(), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(GameOverTest, AnEmptyLeaderboardSaysSo) {
    MakeBridge({.withMenu = true});
    ASSERT_TRUE(StartUpAndLogIn());
    KeldBridge::GetLeaderboard();
    ASSERT_TRUE(StepUntil([&] { return !recorder->With("leaderboard:").empty(); }));
    EXPECT_TRUE(LeaderboardPlaces().empty());
    EXPECT_TRUE(Menu()->leaderboardEmptyText->gameObject().ActiveInHierarchy());
}

TEST_F(GameOverTest, APaidContinueReloadsTheRunFromItsStoredCoinsAndDistance) {
    MakeBridge({.withMenu = true});
    ASSERT_TRUE(StartUpAndLogIn());
    ASSERT_EQ(Bridge()->balance, 500);

    ASSERT_TRUE(Menu()->playButton->Click());
    ASSERT_TRUE(PlayUntilChoices());
    EXPECT_EQ(recorder->With("gameover:").back(),
              "gameover:SCORE\n" + std::to_string(Calvora::Trundlo::GameController::Score()) + ",false");
    const int coins = Engine::PlayerPrefs::GetInt(DataManager::kCoinsKey);
    const int kms = Engine::PlayerPrefs::GetInt(DataManager::kKmsKey);
    ASSERT_GT(kms, 0);
    Engine::Popups::Popup first = Menu()->gameOverPopup;
    EXPECT_TRUE(first.Image(1)->gameObject().ActiveSelf()) << "the saved life is shown before its use";

    // Continue with Zinnets: the wallet is paid and the game scene is built anew from the snapshot.
    const int loads = Engine::SceneManager::LoadCount();
    ASSERT_TRUE(first.Button(1)->interactable);
    ASSERT_TRUE(first.Button(1)->Click());
    ASSERT_TRUE(StepUntil([&] { return Engine::SceneManager::LoadCount() > loads; }));
    EXPECT_EQ(Engine::SceneManager::ActiveSceneName(), "Game");
    EXPECT_TRUE(KeldBridge::IsContinuedGame());
    runtime().Step();
    EXPECT_EQ(DataManager::CoinsCollected(), coins);
    EXPECT_EQ(DataManager::WholeKm(DataManager::KmsTravelled()), kms);
    // The payment is followed by a balance refresh, which the menu shows.
    ASSERT_TRUE(StepUntil([&] { return recorder->Has("balance:400"); }));
    EXPECT_EQ(Bridge()->balance, 400);
    EXPECT_EQ(Menu()->balanceText->text, "400");

    // The next crash: the saved life has been used, so the popup hides its image; the flag holds.
    ASSERT_TRUE(PlayUntilChoices());
    EXPECT_EQ(recorder->With("gameover:").back().substr(recorder->With("gameover:").back().size() - 4),
              "true");
    Engine::Popups::Popup second = Menu()->gameOverPopup;
    EXPECT_FALSE(second.Image(1)->gameObject().ActiveSelf());
    EXPECT_TRUE(KeldBridge::IsContinuedGame());

    // Home: the flag is cleared and the main menu comes back over the empty scene.
    ASSERT_TRUE(second.Button(0)->Click());
    ASSERT_TRUE(StepUntil([&] { return Engine::SceneManager::ActiveSceneName() == "Empty"; }, 600));
    EXPECT_FALSE(KeldBridge::IsContinuedGame());
    EXPECT_TRUE(recorder->Has("nav:MainMenu"));
    EXPECT_TRUE(Engine::Navigation::IsScreenShown("MainMenu"));
    EXPECT_EQ(WalletBalance(), 400);
}

TEST_F(GameOverTest, TheContinuePriceAgainstTheBalance) {
    struct Case {
        std::int32_t price;
        bool offered;  // CanUseZinnetsForLife: strictly more than the price
        bool paid;     // PayForExtraLife: at least the price
    };
    const Case cases[] = {{499, true, true}, {500, false, true}, {501, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("price " + std::to_string(c.price));
        // A new guest with the wallet's grant of 500 for each case.
        ZinnetsSDK::ZinnetsSession::Invalidate();
        RestartProcess();
        MakeBridge({.priceForExtraLife = c.price, .withMenu = true});
        ASSERT_TRUE(StartUpAndLogIn());
        ASSERT_EQ(Bridge()->balance, 500);
        EXPECT_EQ(KeldBridge::CanUseZinnetsForLife(), c.offered);

        int continued = 0, failed = 0, home = 0;
        std::function<void()> offer = [&] {
            KeldBridge::StartGameOver(
                "SCORE\n7", [&] { ++home; }, [&] { ++continued; }, [&] { ++continued; },
                [&] {
                    ++failed;
                    offer();  // as the menu manager does: the choices come back
                });
        };
        offer();
        ASSERT_TRUE(Menu()->gameOverPopup.IsValid());
        EXPECT_EQ(Menu()->gameOverPopup.Button(1)->interactable, c.offered);
        // The popup's continue handler, pressed whether or not the button is live.
        ASSERT_TRUE(recorder->continueWithZinnets);
        recorder->continueWithZinnets();
        ASSERT_TRUE(StepUntil([&] { return continued + failed > 0; }));
        StepFrames(5);
        if (c.paid) {
            EXPECT_EQ(continued, 1);
            EXPECT_EQ(failed, 0);
            EXPECT_TRUE(KeldBridge::IsContinuedGame());
            EXPECT_EQ(WalletBalance(), 500 - c.price);
            // Home from the next game over clears the flag.
            offer();
            recorder->home();
            EXPECT_EQ(home, 1);
            EXPECT_FALSE(KeldBridge::IsContinuedGame());
        } else {
            EXPECT_EQ(continued, 0);
            EXPECT_EQ(failed, 1);
            EXPECT_TRUE(recorder->Has("error:Insufficient Zinnets"));
            EXPECT_EQ(recorder->With("gameover:"),
                      (std::vector<std::string>{"gameover:SCORE\n7,false", "gameover:SCORE\n7,false"}));
            EXPECT_FALSE(KeldBridge::IsContinuedGame());
            EXPECT_EQ(WalletBalance(), 500);
        }
    }
}

}  // namespace
}  // namespace BridgeTest
