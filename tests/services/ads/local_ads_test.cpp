// Local ads on a live engine: loads answered in a later frame by mode, the banner strip, and the
// full-screen overlay of an interstitial and a rewarded ad, run to its end or closed early.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/popups.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "runtime/render/render_system.h"
#include "services/ads/local_ads.h"
#include "support/engine_fixture.h"

namespace {

namespace A = Engine::Ads;
using Calvora::Services::LocalAds;

// Tests hold one LocalAds at a time. Those that loop over cases destroy it and step a frame at the
// end of each pass, so the next case makes its client with no other one alive.
class LocalAdsTest : public TestSupport::EngineTest {
protected:
    LocalAds& MakeAds(LocalAds::Mode mode) {
        Engine::GameObject* object = Engine::CreateObject("LocalAds");
        // Needed by the banner test, which loads another scene and expects the strip still to
        // show.
        object->DontDestroyOnLoad();
        // Inactive while the component is added, so that the mode is already chosen when the
        // object is first activated.
        object->SetActive(false);
        auto* ads = object->AddComponent<LocalAds>();
        ads->mode = mode;
        object->SetActive(true);
        return *ads;
    }
    void Steps(int frames) {
        for (int i = 0; i < frames; ++i) runtime().Step();
    }
    // Frames, at most `max`, until `done` holds.
    bool StepUntil(const std::function<bool()>& done, int max = 2000) {
        // The condition is tested before each step, so one that already holds costs no frame. The
        // check after the loop catches a condition that came true in the last allowed frame.
        for (int i = 0; i < max; ++i) {
            if (done()) return true;
            runtime().Step();
        }
        return done();
    }
    // Event names in the order the handlers fired. Cases in a loop share the list, so each one
    // clears it first.
    std::vector<std::string> events;
};

TEST_F(LocalAdsTest, ItIsTheProcesssClientWhileItLives) {
    LocalAds& ads = MakeAds(LocalAds::Mode::Fill);
    EXPECT_EQ(A::DefaultClient(), &ads);
    ads.Initialize("app");
    EXPECT_EQ(ads.AppId(), "app");
    Engine::Destroy(&ads.gameObject());
    Steps(1);
    EXPECT_EQ(A::DefaultClient(), nullptr);
}

TEST_F(LocalAdsTest, LoadsAreAnsweredInALaterFrameByMode) {
    struct Case {
        LocalAds::Mode mode;
        std::vector<std::string> after;  // the events after some frames
    };
    // NeverFill expects an empty list: the caller gets no answer at all, not even a failure.
    const Case cases[] = {{LocalAds::Mode::Fill, {"loaded"}},
                          {LocalAds::Mode::AlwaysFail, {"failed"}},
                          {LocalAds::Mode::NeverFill, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        LocalAds& ads = MakeAds(c.mode);
        events.clear();
        auto ad = ads.CreateInterstitial("unit");
        // Declared after the ad, so it is destroyed first at the end of each pass and the handlers
        // are let go before the ad they listen to.
        Engine::Subscriptions listening;
        listening += ad->OnAdLoaded.Subscribe(
            [&](A::InterstitialAd*, const A::AdEventArgs&) { events.push_back("loaded"); });
        listening += ad->OnAdFailedToLoad.Subscribe(
            [&](A::InterstitialAd*, const A::AdFailedToLoadEventArgs&) { events.push_back("failed"); });
        ad->LoadAd(A::AdRequest::Builder().AddTestDevice("device").Build());
        EXPECT_TRUE(events.empty()) << "never from inside the load";
        // Ten frames also leave time for an unwanted second answer. The whole list is compared, so
        // "loaded" arriving twice would fail.
        Steps(10);
        EXPECT_EQ(events, c.after);
        EXPECT_EQ(ad->IsLoaded(), c.mode == LocalAds::Mode::Fill);
        // Counts the requests, not the answers, so it is 1 in all three modes.
        EXPECT_EQ(ads.LoadsAsked(), 1);
        Engine::Destroy(&ads.gameObject());
        Steps(1);
    }
}

// Reloading from inside the failure handler must neither recurse nor be answered in the same
// frame. There is one load more than there are failures: the first one comes from the test, each
// failure adds another, and the latest is still waiting.
TEST_F(LocalAdsTest, AHandlerAskingAgainAfterAFailureIsAnsweredOnceAFrame) {
    LocalAds& ads = MakeAds(LocalAds::Mode::AlwaysFail);
    auto ad = ads.CreateRewarded("unit");
    int failures = 0;
    Engine::Subscriptions listening;
    listening +=
        ad->OnAdFailedToLoad.Subscribe([&](A::RewardedAd* sender, const A::AdFailedToLoadEventArgs&) {
            ++failures;
            sender->LoadAd({});
        });
    ad->LoadAd({});
    Steps(1);
    // Read rather than assumed, since it is left open whether the first answer lands in the first
    // frame. Only the ten frames after it must bring exactly ten failures.
    const int first = failures;
    Steps(10);
    EXPECT_EQ(failures - first, 10);
    EXPECT_EQ(ads.LoadsAsked(), failures + 1);
}

TEST_F(LocalAdsTest, TheBannerStripShowsOnlyWhileLoadedShownAndNotDestroyed) {
    LocalAds& ads = MakeAds(LocalAds::Mode::Fill);
    auto banner = ads.CreateBanner("unit", A::AdSize::Banner, A::AdPosition::Bottom);
    // A Show before the load is remembered: the strip appears once the ad is loaded, without a
    // second call.
    banner->Show();
    EXPECT_FALSE(ads.BannerShowing()) << "not loaded yet";
    banner->LoadAd({});
    Steps(2);
    EXPECT_TRUE(ads.BannerShowing());
    // Hiding keeps the loaded ad, so the next Show brings the strip back at once, with no load and
    // no frame in between.
    banner->Hide();
    EXPECT_FALSE(ads.BannerShowing());
    banner->Show();
    EXPECT_TRUE(ads.BannerShowing());
    // It stays through a scene load.
    Engine::SceneManager::Register("Blank", [] {});
    Engine::SceneManager::LoadScene("Blank");
    Steps(2);
    EXPECT_TRUE(ads.BannerShowing());
    banner->Destroy();
    EXPECT_FALSE(ads.BannerShowing());
    // Destroy is final, so this Show must not bring the strip back.
    banner->Show();
    EXPECT_FALSE(ads.BannerShowing());
}

TEST_F(LocalAdsTest, AModalPopupDimsTheBannerWithTheRestOfTheScreen) {
    auto renderer = Engine::RenderSystem::CreateOffscreen(runtime(), 1280, 720);
    ASSERT_NE(renderer, nullptr);
    LocalAds& ads = MakeAds(LocalAds::Mode::Fill);
    auto banner = ads.CreateBanner("unit", A::AdSize::Banner, A::AdPosition::Bottom);
    banner->LoadAd({});
    banner->Show();
    Steps(2);
    ASSERT_TRUE(ads.BannerShowing());
    // A strip of the banner, clear of its text.
    const auto shade = [&] {
        renderer->DrawFrame();
        // The banner sits at the bottom, and row 710 of 720 is close to that edge.
        return renderer->ReadPixel(240, 710);
    };
    const Engine::Rgba bright = shade();
    // Guards the comparison below: for a nearly black pixel, half the value lies within the
    // tolerance of the value itself, and the test would pass without any dimming.
    ASSERT_GT(bright.r, 200) << "the light strip is read";

    Engine::Popups::PopupTemplate modal;
    modal.name = "Modal";
    modal.size = {400, 200};
    Engine::Popups::Register(modal);
    Engine::Popups::Popup popup = Engine::Popups::Get("Modal");
    // Instant leaves no transition to wait for, so the next frame already has the full dimming.
    popup.Show(Engine::Popups::Transition::Instant);
    Steps(1);
    const Engine::Rgba dimmed = shade();
    // Half the brightness, within 4 levels: a strip that reads 240 must read 116 to 124 under the
    // popup.
    EXPECT_NEAR(dimmed.r, bright.r / 2, 4);
    EXPECT_NEAR(dimmed.g, bright.g / 2, 4);
    popup.Hide(Engine::Popups::Transition::Instant);
    Engine::Popups::ClearTemplates();
}

TEST_F(LocalAdsTest, AFullScreenAdIsAnOverlayThatEarnsOnlyWhenItRunsToItsEnd) {
    struct Case {
        std::string kind;
        bool closeEarly;
        std::vector<std::string> events;
    };
    const Case cases[] = {{"Rewarded", false, {"opening", "earned", "closed"}},
                          {"Rewarded", true, {"opening", "closed"}},
                          {"Interstitial", false, {"opening", "closed"}},
                          {"Interstitial", true, {"opening", "closed"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + (c.closeEarly ? " closed early" : " to its end"));
        LocalAds& ads = MakeAds(LocalAds::Mode::Fill);
        // Short enough for the ad to run out within the 2000 frames that StepUntil allows.
        ads.adSeconds = 1;
        events.clear();
        // The lambdas below capture these by reference and are called after the branches end, so
        // the pointers are declared out here. The two functions hide the ad's type, which lets one
        // set of checks serve both kinds.
        std::shared_ptr<A::RewardedAd> rewarded;
        std::shared_ptr<A::InterstitialAd> interstitial;
        std::function<bool()> loaded;
        std::function<void()> show;
        Engine::Subscriptions listening;
        if (c.kind == "Rewarded") {
            rewarded = ads.CreateRewarded("unit");
            listening +=
                rewarded->OnAdOpening.Subscribe([&](auto*, const auto&) { events.push_back("opening"); });
            listening += rewarded->OnUserEarnedReward.Subscribe(
                [&](auto*, const auto&) { events.push_back("earned"); });
            listening +=
                rewarded->OnAdClosed.Subscribe([&](auto*, const auto&) { events.push_back("closed"); });
            rewarded->LoadAd({});
            loaded = [&] { return rewarded->IsLoaded(); };
            show = [&] { rewarded->Show(); };
        } else {
            interstitial = ads.CreateInterstitial("unit");
            listening +=
                interstitial->OnAdOpening.Subscribe([&](auto*, const auto&) { events.push_back("opening"); });
            listening +=
                interstitial->OnAdClosed.Subscribe([&](auto*, const auto&) { events.push_back("closed"); });
            interstitial->LoadAd({});
            loaded = [&] { return interstitial->IsLoaded(); };
            show = [&] { interstitial->Show(); };
        }
        ASSERT_TRUE(StepUntil(loaded));
        show();
        // The overlay must be up when Show returns, before another frame is stepped.
        EXPECT_EQ(ads.OverlayKind(), c.kind);
        ASSERT_NE(ads.CloseButton(), nullptr);
        EXPECT_TRUE(ads.CloseButton()->gameObject().ActiveInHierarchy());
        EXPECT_FALSE(loaded()) << "an ad is shown once";
        if (c.closeEarly) {
            // The tap comes after a single frame, before the ad has run out, so a rewarded ad
            // closes here without "earned".
            Steps(1);
            Engine::UI::InjectTap(ads.CloseButton()->gameObject());
            Steps(1);
        } else {
            ASSERT_TRUE(StepUntil([&] { return ads.OverlayKind().empty(); }));
        }
        EXPECT_TRUE(ads.OverlayKind().empty());
        // Closing only deactivates the button. It must still exist, as it is dereferenced here.
        EXPECT_FALSE(ads.CloseButton()->gameObject().ActiveInHierarchy());
        EXPECT_EQ(events, c.events);
        Engine::Destroy(&ads.gameObject());
        Steps(1);
    }
}

TEST_F(LocalAdsTest, AnAdThatIsNotLoadedShowsNothing) {
    LocalAds& ads = MakeAds(LocalAds::Mode::NeverFill);
    auto rewarded = ads.CreateRewarded("unit");
    rewarded->LoadAd({});
    Steps(5);
    // The load was never answered, so this must do nothing rather than open an empty overlay.
    rewarded->Show();
    EXPECT_TRUE(ads.OverlayKind().empty());
}

}  // namespace
