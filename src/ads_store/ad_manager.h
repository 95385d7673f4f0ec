#pragma once
// Loads and shows the ads: a banner along the bottom for guests without "removeads", an
// interstitial for everyone without "removeads", and a rewarded ad on request with one callback
// for an earned reward and one for a closing without it. A failed load, and a closed interstitial
// or rewarded ad, is replaced at once by a freshly requested one.
//
// Started at boot: Awake runs InitAds with the process's ads client. On the main menu the banner
// follows DisplayBannerAd (at every login and inventory answer too); in the game it is hidden. An
// interstitial may show when a player goes home from a game over.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/ad_seam.h"
#include "platform/ads.h"
#include "platform/object.h"

class AdManager : public Engine::Component {
public:
    using Callback = std::function<void()>;

    AdManager();
    ~AdManager() override;

    void Awake() override;
    void OnDestroy() override;

    static void DisplayBannerAd();
    // For binding to a control.
    void DisplayBannerAdsInternal();
    static void HideBannerAd();
    static void DisplayInterstitialAd();
    static void DisplayRewardAd(Callback onRewardSuccess, Callback onRewardFail);
    static bool IsRewardAdLoaded();

    static inline AdManager* _instance = nullptr;

    // The current ad of each kind; empty before InitAds.
    std::shared_ptr<Engine::Ads::BannerView> bannerAd;
    std::shared_ptr<Engine::Ads::InterstitialAd> interstitialAd;
    std::shared_ptr<Engine::Ads::RewardedAd> rewardAd;

private:
    // The bridge's rewarded-ad seam, provided while this ad manager lives.
    struct Rewarded final : Calvora::RewardedAds {
        bool ShowRewardAd(Callback onEarned, Callback onClosed) override;
    };
    Rewarded rewarded_;
    std::optional<Calvora::RewardedAdsSeam::Registration> rewardedSeam_;

    void InitAds();
    void RequestBanner();
    void RequestInterstitialAd();
    void RequestRewardAd();
    Engine::Ads::AdRequest BuildRequest() const;
    void BannerEventsEnable();
    void InterstitialEventsEnable();
    void RewardEventsEnable();
    void RewardEventsDisable();
    void OnGameEvent(const std::string& event);

    // The ads network's test setup.
    std::string androidAppId;
    std::string androidBannerAdId;
    std::string androidInterstitialAdId;
    std::string androidRewardAdId;

    Engine::Ads::Client* client_ = nullptr;
    bool isRewardAdLoaded = false;
    Callback onRewardSuccess;
    Callback onRewardFail;
    // The main menu is up (not a game scene), so the banner may show.
    bool onMainMenu_ = true;

    // The navigation and bridge events, and those of the current ad of each kind.
    Engine::Subscriptions listening_;
    Engine::Subscriptions bannerEvents_;
    Engine::Subscriptions interstitialEvents_;
    Engine::Subscriptions rewardEvents_;
};
