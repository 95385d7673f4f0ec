// The ad manager on a live engine with the local ads client and the services bridge against the
// local services: who sees the banner and the interstitial, the rewarded ad's two callbacks, and
// the rewarded-ad continue of the game-over choices.
#include <gtest/gtest.h>

#include "ads_store/ad_manager.h"
#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "platform/popups.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "scenes/game_scene.h"
#include "services/ads/local_ads.h"
#include "support/bridge_fixture.h"

namespace BridgeTest {
namespace {

using Calvora::KeldBridge;
using Calvora::Services::LocalAds;
using Calvora::Trundlo::DataManager;

// Adds an ads client and an ad manager to the bridge fixture. Tests that need a player call
// MakeBridge and MakeAds before StartUpAndLogIn, so the manager is already present when the login
// happens.
class AdManagerTest : public BridgeFixture {
protected:
    // The ads client and the ad manager, as the Boot scene makes them.
    void MakeAds(LocalAds::Mode mode = LocalAds::Mode::Fill) {
        Engine::GameObject* adsObject = Engine::CreateObject("LocalAds");
        adsObject->DontDestroyOnLoad();
        // The object stays inactive until mode and adSeconds are set, so the client has its
        // settings by the time it is activated.
        adsObject->SetActive(false);
        ads_ = adsObject->AddComponent<LocalAds>();
        ads_->mode = mode;
        ads_->adSeconds = 1;
        adsObject->SetActive(true);
        // The manager comes after the client because it asks for its ads while being added: the
        // boot test counts three loads before any frame has run.
        Engine::GameObject* managerObject = Engine::CreateObject("AdManager");
        managerObject->DontDestroyOnLoad();
        managerObject->AddComponent<AdManager>();
    }
    // Valid only after MakeAds, since ads_ is null until then.
    LocalAds& Ads() { return *ads_; }
    // A new process on the same data, with the game's scenes.
    void NewProcess() {
        // ads_ is not updated here, so MakeAds has to run again before Ads() is used in the new
        // process.
        RestartProcess();
        EXPECT_TRUE(Calvora::Scenes::RegisterScenes({}));
    }

    bool PlayUntilChoices() {
        // Counting the earlier lines first means an old game over in the recorder cannot end the
        // wait. The popup must also have reached Shown, because callers click its buttons straight
        // away.
        const std::size_t before = recorder->With("gameover:").size();
        return runtime().StepUntil(
            [&] {
                return recorder->With("gameover:").size() > before && Menu()->gameOverPopup.IsValid() &&
                       Menu()->gameOverPopup.State() == Engine::Popups::PopupState::Shown;
            },
            30000);
    }

    // Buys with ZN and returns some frames after the item reaches the inventory. An ASSERT that
    // fails here leaves this helper but not the calling test.
    void BuyRemoveAds() {
        // Points into the bridge's own catalog, so it is good only while that list stays
        // unchanged; here it is used at once.
        const Engine::Backend::CatalogRecord* item = nullptr;
        for (const auto& record : Bridge()->catalog)
            if (record.itemId == "removeads") item = &record;
        ASSERT_NE(item, nullptr);
        KeldBridge::BuyItem(*item, Calvora::CurrencyType::ZN);
        ASSERT_TRUE(StepUntil([&] { return KeldBridge::IsInInventory("removeads"); }));
        StepFrames(5);
    }

private:
    LocalAds* ads_ = nullptr;
};

TEST_F(AdManagerTest, AtBootItInitialisesTheClientAndLoadsEveryKind) {
    MakeAds();
    ASSERT_NE(AdManager::_instance, nullptr);
    EXPECT_FALSE(Ads().AppId().empty());
    // One load each for the banner, the interstitial and the rewarded ad. No frame has run yet, so
    // they are asked for but unanswered, which is why the next check finds no rewarded ad.
    EXPECT_EQ(Ads().LoadsAsked(), 3);
    EXPECT_FALSE(AdManager::IsRewardAdLoaded());
    StepFrames(2);
    EXPECT_TRUE(AdManager::IsRewardAdLoaded());
    EXPECT_TRUE(AdManager::_instance->interstitialAd->IsLoaded());
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Info, "Reward Ad Ready"));
}

// One kind of player and whether that player should see the banner; name becomes the test's
// suffix.
struct BannerCase {
    const char* name;
    bool registered;
    bool banner;
};

// Found by GoogleTest through the parameter's namespace, so a failure prints the case name instead
// of raw bytes.
void PrintTo(const BannerCase& c, std::ostream* os) {
    *os << c.name;
}

class AdManagerBannerTest : public AdManagerTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(AdManagerBannerTest, OnlyAGuestWithoutRemoveAdsSeesTheBannerAndNeverInTheGame) {
    const BannerCase& c = GetParam();
    // The stored user has to exist before the bridge starts and logs in, otherwise the login would
    // yield a guest and the IsGuest check below would fail.
    if (c.registered) StoreRegisteredUser();
    MakeBridge({.withMenu = true});
    MakeAds();
    ASSERT_TRUE(StartUpAndLogIn());
    StepFrames(3);
    EXPECT_EQ(KeldBridge::IsGuest(), !c.registered);
    EXPECT_EQ(Ads().BannerShowing(), c.banner);
    // In the game it hides; home brings it back.
    ASSERT_TRUE(Menu()->playButton->Click());
    ASSERT_TRUE(StepUntil([&] { return Engine::SceneManager::ActiveSceneName() == "Game"; }));
    StepFrames(3);
    EXPECT_FALSE(Ads().BannerShowing());
    // No frame runs between this event and the check, so the banner has to return while the event
    // is being handled.
    Engine::Navigation::SendGameEvent("MainMenu");
    EXPECT_EQ(Ads().BannerShowing(), c.banner);
}

INSTANTIATE_TEST_SUITE_P(Players, AdManagerBannerTest,
                         ::testing::Values(BannerCase{"Guest", false, true},
                                           BannerCase{"Registered", true, false}),
                         [](const ::testing::TestParamInfo<BannerCase>& test) { return test.param.name; });

TEST_F(AdManagerTest, OnceRemoveAdsIsOwnedNoBannerAndNoInterstitialShows) {
    MakeBridge({.withMenu = true});
    MakeAds();
    ASSERT_TRUE(StartUpAndLogIn());
    StepFrames(3);
    ASSERT_TRUE(KeldBridge::IsGuest());
    struct Case {
        bool owned;
        bool banner;
        std::string interstitial;
    };
    // The order matters: buying the item cannot be undone within the test, so the row without it
    // goes first and the second row buys it.
    const Case cases[] = {{false, true, "Interstitial"}, {true, false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owned ? "owned" : "not owned");
        if (c.owned) BuyRemoveAds();
        // An interstitial is loaded in both rows, so the empty overlay of the owner's row shows
        // that the manager held it back, not that there was none to show.
        ASSERT_TRUE(StepUntil([] { return AdManager::_instance->interstitialAd->IsLoaded(); }));
        EXPECT_EQ(Ads().BannerShowing(), c.banner);
        AdManager::DisplayInterstitialAd();
        EXPECT_EQ(Ads().OverlayKind(), c.interstitial);
        // A closed interstitial is replaced by a fresh one.
        ASSERT_TRUE(StepUntil([&] { return Ads().OverlayKind().empty(); }));
    }
}

TEST_F(AdManagerTest, GoingHomeFromAGameOverShowsAnInterstitialButHomeFromPauseDoesNot) {
    MakeBridge({.withMenu = true});
    MakeAds();
    ASSERT_TRUE(StartUpAndLogIn());
    ASSERT_TRUE(Menu()->playButton->Click());
    ASSERT_TRUE(PlayUntilChoices());
    // Without a loaded interstitial the check after going home could fail for the wrong reason, so
    // this is settled first.
    ASSERT_TRUE(AdManager::_instance->interstitialAd->IsLoaded());
    ASSERT_TRUE(recorder->home);
    // Calls the home action the recorder was given with the game-over choices. The overlay is
    // checked before another frame, so the ad must open during the call.
    recorder->home();
    EXPECT_EQ(Ads().OverlayKind(), "Interstitial");
    ASSERT_TRUE(StepUntil([&] { return Ads().OverlayKind().empty(); }));
    EXPECT_EQ(Engine::SceneManager::ActiveSceneName(), "Empty");
    // The main menu outside a game over shows none.
    ASSERT_TRUE(StepUntil([] { return AdManager::_instance->interstitialAd->IsLoaded(); }));
    // A fresh interstitial is loaded by now, so an empty overlay after this event cannot be put
    // down to a missing ad.
    Engine::Navigation::SendGameEvent("MainMenu");
    EXPECT_TRUE(Ads().OverlayKind().empty());
}

TEST_F(AdManagerTest, ARewardedAdCallsOnlyTheCallbackOfHowItEnded) {
    MakeAds();
    struct Case {
        bool closeEarly;
        int success;
        int fail;
    };
    // Left alone, the ad runs for the one second set in MakeAds and earns the reward (1, 0);
    // closed early it reports failure (0, 1).
    const Case cases[] = {{false, 1, 0}, {true, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closeEarly ? "closed early" : "earned");
        ASSERT_TRUE(StepUntil([] { return AdManager::IsRewardAdLoaded(); }));
        // The callbacks capture these counters by reference, so the ad has to be over before the
        // loop body ends; the wait for an empty overlay sees to that.
        int success = 0, fail = 0;
        AdManager::DisplayRewardAd([&] { ++success; }, [&] { ++fail; });
        ASSERT_EQ(Ads().OverlayKind(), "Rewarded");
        if (c.closeEarly) {
            // The ad is on screen for a frame before its close button is tapped, well short of its
            // full second.
            StepFrames(1);
            Engine::UI::InjectTap(Ads().CloseButton()->gameObject());
        }
        ASSERT_TRUE(StepUntil([&] { return Ads().OverlayKind().empty(); }));
        StepFrames(3);
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(fail, c.fail);
        // Already replaced: a new ad, loaded in a later frame.
        EXPECT_TRUE(AdManager::IsRewardAdLoaded());
    }
}

TEST_F(AdManagerTest, WithNoRewardedAdLoadedNothingShowsButTheCallbacksServeTheNextAd) {
    MakeAds(LocalAds::Mode::NeverFill);
    StepFrames(5);
    ASSERT_FALSE(AdManager::IsRewardAdLoaded());
    int first = 0, second = 0;
    // The callbacks are kept although nothing can be shown. The next call replaces them, so first
    // must stay at 0 and second must reach 1.
    AdManager::DisplayRewardAd([&] { ++first; }, {});
    EXPECT_TRUE(Ads().OverlayKind().empty());
    AdManager::DisplayRewardAd([&] { ++second; }, {});
    // The network fills again: the next shown ad serves the last callbacks.
    Ads().mode = LocalAds::Mode::Fill;
    // Loading and showing go straight to the ad, not through DisplayRewardAd, so no new callbacks
    // are handed over and the ones run must be those stored earlier.
    AdManager::_instance->rewardAd->LoadAd({});
    ASSERT_TRUE(StepUntil([] { return AdManager::IsRewardAdLoaded(); }));
    AdManager::_instance->rewardAd->Show();
    ASSERT_TRUE(StepUntil([&] { return Ads().OverlayKind().empty(); }));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

// A banner replaced after a failed load may live on in the ads client; it no longer reaches the
// manager, and nothing of the manager is left on it once the manager has gone.
TEST_F(AdManagerTest, AReplacedBannerNoLongerReachesTheManager) {
    MakeAds(LocalAds::Mode::NeverFill);
    // The shared pointer keeps the first banner alive after the manager drops it, so its event can
    // still be raised later.
    const std::shared_ptr<Engine::Ads::BannerView> early = AdManager::_instance->bannerAd;
    // Raising the failure by hand makes the manager swap in a new banner. The same event is raised
    // again below, when it must change neither the banner nor the load count.
    early->OnAdFailedToLoad.Raise(early.get(), {"no fill"});
    const std::shared_ptr<Engine::Ads::BannerView> current = AdManager::_instance->bannerAd;
    ASSERT_NE(current, early);
    const int loads = Ads().LoadsAsked();
    early->OnAdFailedToLoad.Raise(early.get(), {"no fill"});
    EXPECT_EQ(AdManager::_instance->bannerAd, current);
    EXPECT_EQ(Ads().LoadsAsked(), loads);

    Engine::Destroy(&AdManager::_instance->gameObject());
    // Destruction takes effect in the next frame, so the instance and the subscriptions are
    // checked after it.
    StepFrames(1);
    ASSERT_EQ(AdManager::_instance, nullptr);
    EXPECT_FALSE(early->OnAdFailedToLoad.HasSubscribers());
    EXPECT_FALSE(current->OnAdFailedToLoad.HasSubscribers());
    // Both banners outlive the manager here, so a subscription left behind would call into a
    // destroyed object.
    early->OnAdFailedToLoad.Raise(early.get(), {"no fill"});
    EXPECT_EQ(Ads().LoadsAsked(), loads);
}

TEST_F(AdManagerTest, AFailingNetworkIsAskedAgainOnceAFrame) {
    MakeAds(LocalAds::Mode::AlwaysFail);
    // Taken after the three boot loads, so they do not count: the total goes from 3 to 33 and the
    // difference is 30.
    const int atBoot = Ads().LoadsAsked();
    StepFrames(10);
    // Each of the three kinds asks again after each failure, one answer a frame.
    EXPECT_EQ(Ads().LoadsAsked() - atBoot, 30);
    EXPECT_FALSE(AdManager::IsRewardAdLoaded());
}

TEST_F(AdManagerTest, ARewardedAdContinueReloadsTheRunFromItsStoredDistance) {
    MakeBridge({.withMenu = true});
    MakeAds();
    ASSERT_TRUE(StartUpAndLogIn());
    ASSERT_TRUE(Menu()->playButton->Click());
    ASSERT_TRUE(PlayUntilChoices());
    ASSERT_TRUE(AdManager::IsRewardAdLoaded());
    // Read at the game over, before the continue, to compare with what the reloaded run starts
    // from.
    const int coins = Engine::PlayerPrefs::GetInt(DataManager::kCoinsKey);
    const int kms = Engine::PlayerPrefs::GetInt(DataManager::kKmsKey);
    // With a stored distance of 0 a run started from scratch would pass the comparison below as
    // well.
    ASSERT_GT(kms, 0);

    // The active scene is already Game, so its name cannot show a reload; a higher load count can.
    const int loads = Engine::SceneManager::LoadCount();
    ASSERT_TRUE(Menu()->gameOverPopup.Button(2)->Click());
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Info, "Start watching ad"));
    EXPECT_EQ(Ads().OverlayKind(), "Rewarded");
    ASSERT_TRUE(StepUntil([&] { return Engine::SceneManager::LoadCount() > loads; }));
    EXPECT_EQ(Engine::SceneManager::ActiveSceneName(), "Game");
    EXPECT_TRUE(KeldBridge::IsContinuedGame());
    // The reloaded scene gets one frame before its totals are read. The distance is compared in
    // whole kilometres, as it is stored.
    runtime().Step();
    EXPECT_EQ(DataManager::CoinsCollected(), coins);
    EXPECT_EQ(DataManager::WholeKm(DataManager::KmsTravelled()), kms);
    EXPECT_TRUE(Ads().OverlayKind().empty());
}

TEST_F(AdManagerTest, AnAdContinueWithoutAnAdOrClosedEarlyBringsTheChoicesBack) {
    struct Case {
        LocalAds::Mode mode;
        bool closeEarly;
        bool noAdMessage;
    };
    const Case cases[] = {{LocalAds::Mode::NeverFill, false, true}, {LocalAds::Mode::Fill, true, false}};
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closeEarly ? "closed early" : "no ad");
        // The second row needs a first game over of its own, with no state carried over from the
        // row before, so it starts in a new process.
        if (!first) NewProcess();
        first = false;
        MakeBridge({.withMenu = true});
        MakeAds(c.mode);
        ASSERT_TRUE(StartUpAndLogIn());
        ASSERT_TRUE(Menu()->playButton->Click());
        ASSERT_TRUE(PlayUntilChoices());
        const int loads = Engine::SceneManager::LoadCount();
        // The game over that led here is cleared away, so exactly one line afterwards means the
        // choices were offered again.
        recorder->lines.clear();
        ASSERT_TRUE(recorder->continueWithAds);
        recorder->continueWithAds();
        if (c.closeEarly) {
            ASSERT_EQ(Ads().OverlayKind(), "Rewarded");
            StepFrames(1);
            Engine::UI::InjectTap(Ads().CloseButton()->gameObject());
            StepFrames(2);
        }
        EXPECT_EQ(recorder->Has("error:No ad available"), c.noAdMessage);
        EXPECT_EQ(recorder->With("gameover:").size(), 1u) << "the choices come back";
        EXPECT_FALSE(KeldBridge::IsContinuedGame());
        // Extra frames give a delayed reload the chance to show up before the load count is
        // compared.
        StepFrames(5);
        EXPECT_EQ(Engine::SceneManager::LoadCount(), loads);
    }
}

}  // namespace
}  // namespace BridgeTest
