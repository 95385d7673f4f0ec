/*
 * Keeps one banner, one interstitial and one rewarded ad requested, and decides when they may
 * appear. Awake subscribes to navigation and bridge events and then calls InitAds, which requests
 * the three ads. Each request creates an ad, subscribes to its events and only then loads it, so
 * an early result is heard; those events in turn lead back to a new request. The static display
 * methods work on whichever manager _instance points to and do nothing when there is none.
 */
#include "ads_store/ad_manager.h"

#include "bridge/keld_bridge.h"
#include "flow/game_controller.h"
#include "platform/engine.h"
#include "platform/popups.h"

namespace A = Engine::Ads;
using Calvora::KeldBridge;

namespace {
constexpr const char* kRemoveAds = "removeads";
}  // namespace

AdManager::AdManager()
    : androidAppId("trundlo-test-app"),
      androidBannerAdId("trundlo-test-banner"),
      androidInterstitialAdId("trundlo-test-interstitial"),
      androidRewardAdId("trundlo-test-rewarded") {
    // The newest manager becomes the one the static methods act on, even while an older one is
    // still alive.
    _instance = this;
}

AdManager::~AdManager() {
    // Destroying an older manager must not cut the static methods off from a newer one.
    if (_instance == this) _instance = nullptr;
}

void AdManager::Awake() {
    listening_ +=
        Engine::Navigation::OnGameEvent.Subscribe([this](const std::string& event) { OnGameEvent(event); });
    // A login can change both answers DisplayBannerAd asks for, so the choice is made again. The
    // flag keeps a late answer from bringing the banner up during a game.
    listening_ += KeldBridge::OnLogin.Subscribe([this](bool, bool, const std::shared_ptr<KeldBridge::User>&) {
        if (onMainMenu_) DisplayBannerAd();
    });
    listening_ += KeldBridge::OnCatalogUpdated.Subscribe([this](const auto&) {
        if (onMainMenu_) DisplayBannerAd();
    });
    rewardedSeam_.emplace(rewarded_);
    InitAds();
}

bool AdManager::Rewarded::ShowRewardAd(Callback onEarned, Callback onClosed) {
    // On false the callbacks are dropped unused, so the caller must not wait for either of them.
    if (!IsRewardAdLoaded()) return false;
    DisplayRewardAd(std::move(onEarned), std::move(onClosed));
    return true;
}

void AdManager::OnDestroy() {
    // The handlers capture this manager, so they must be gone before it is.
    listening_.Release();
    rewardedSeam_.reset();
    RewardEventsDisable();
    bannerEvents_.Release();
    interstitialEvents_.Release();
    if (_instance == this) _instance = nullptr;
}

void AdManager::OnGameEvent(const std::string& event) {
    if (event == "MainMenu") {
        // Home from a game over: the game scene is still there until the load.
        const bool fromGameOver =
            Calvora::Trundlo::GameController::_instance &&
            Calvora::Trundlo::GameController::CurrentGameState() == Calvora::Trundlo::GameState::GameOver;
        onMainMenu_ = true;
        if (fromGameOver) DisplayInterstitialAd();
        DisplayBannerAd();
    } else if (event == "OnGameLoaded") {
        // Cleared as well as hiding the banner, since a login or catalog update during the game
        // would otherwise show it again.
        onMainMenu_ = false;
        HideBannerAd();
    }
}

void AdManager::InitAds() {
    client_ = A::DefaultClient();
    // Without a client the three ad pointers stay empty, so the display methods return early and
    // IsRewardAdLoaded stays false.
    if (!client_) {
        Engine::Debug::LogWarning("No ads client: no ads");
        return;
    }
    client_->Initialize(androidAppId);
    RequestBanner();
    RequestInterstitialAd();
    RequestRewardAd();
}

A::AdRequest AdManager::BuildRequest() const {
    return A::AdRequest::Builder().AddTestDevice("TRUNDLO-TEST-DEVICE-0001").Build();
}

void AdManager::RequestBanner() {
    // An earlier banner is not destroyed here.
    bannerAd = client_->CreateBanner(androidBannerAdId, A::AdSize::Banner, A::AdPosition::Bottom);
    const A::AdRequest request = BuildRequest();
    BannerEventsEnable();
    bannerAd->LoadAd(request);
    // Shown only by DisplayBannerAd.
    bannerAd->Hide();
}

void AdManager::BannerEventsEnable() {
    // An earlier banner that is still around no longer reaches this manager.
    bannerEvents_.Release();
    bannerEvents_ += bannerAd->OnAdFailedToLoad.Subscribe(
        [this](A::BannerView*, const A::AdFailedToLoadEventArgs&) { RequestBanner(); });
    bannerEvents_ += bannerAd->OnAdLeavingApplication.Subscribe(
        [this](A::BannerView*, const A::AdEventArgs&) { bannerAd->Destroy(); });
}

void AdManager::RequestInterstitialAd() {
    if (interstitialAd) interstitialAd->Destroy();
    interstitialAd = client_->CreateInterstitial(androidInterstitialAdId);
    const A::AdRequest request = BuildRequest();
    InterstitialEventsEnable();
    interstitialAd->LoadAd(request);
}

void AdManager::InterstitialEventsEnable() {
    interstitialEvents_.Release();
    interstitialEvents_ +=
        interstitialAd->OnAdLoaded.Subscribe([](A::InterstitialAd*, const A::AdEventArgs&) {});
    interstitialEvents_ += interstitialAd->OnAdFailedToLoad.Subscribe(
        [this](A::InterstitialAd*, const A::AdFailedToLoadEventArgs&) { RequestInterstitialAd(); });
    // Closing one interstitial requests the next, so that it can be loaded by the time of a later
    // game over.
    interstitialEvents_ += interstitialAd->OnAdClosed.Subscribe(
        [this](A::InterstitialAd*, const A::AdEventArgs&) { RequestInterstitialAd(); });
    interstitialEvents_ += interstitialAd->OnAdLeavingApplication.Subscribe(
        [this](A::InterstitialAd*, const A::AdEventArgs&) { interstitialAd->Destroy(); });
}

void AdManager::RequestRewardAd() {
    // The replaced ad must stop reporting here: when an earned reward has led to this call, the
    // closing of that same ad no longer reaches onRewardFail.
    RewardEventsDisable();
    // Stays false until the new ad reports OnAdLoaded, so ShowRewardAd refuses in between.
    isRewardAdLoaded = false;
    rewardAd = client_->CreateRewarded(androidRewardAdId);
    const A::AdRequest request = BuildRequest();
    RewardEventsEnable();
    rewardAd->LoadAd(request);
}

void AdManager::RewardEventsEnable() {
    rewardEvents_ += rewardAd->OnAdLoaded.Subscribe([this](A::RewardedAd*, const A::AdEventArgs&) {
        Engine::Debug::Log("Reward Ad Ready");
        isRewardAdLoaded = true;
    });
    rewardEvents_ +=
        rewardAd->OnAdFailedToLoad.Subscribe([this](A::RewardedAd*, const A::AdFailedToLoadEventArgs&) {
            isRewardAdLoaded = false;
            RequestRewardAd();
        });
    // Runs the success callback first and then moves on to a new ad, which ends the subscriptions
    // to this one.
    rewardEvents_ += rewardAd->OnUserEarnedReward.Subscribe([this](A::RewardedAd*, const A::Reward&) {
        if (onRewardSuccess) onRewardSuccess();
        RequestRewardAd();
    });
    // Reached only when no reward was earned from this ad, because earning one already released
    // this handler.
    rewardEvents_ += rewardAd->OnAdClosed.Subscribe([this](A::RewardedAd*, const A::AdEventArgs&) {
        if (onRewardFail) onRewardFail();
        RequestRewardAd();
    });
}

void AdManager::RewardEventsDisable() {
    rewardEvents_.Release();
}

void AdManager::DisplayBannerAd() {
    if (!_instance || !_instance->bannerAd) return;
    // A guest without the item gets the banner; a guest who owns it, or any player who is not a
    // guest, has it hidden.
    if (!KeldBridge::IsGuest() || KeldBridge::IsInInventory(kRemoveAds))
        _instance->bannerAd->Hide();
    else
        _instance->bannerAd->Show();
}

void AdManager::DisplayBannerAdsInternal() {
    DisplayBannerAd();
}

void AdManager::HideBannerAd() {
    if (_instance && _instance->bannerAd) _instance->bannerAd->Hide();
}

void AdManager::DisplayInterstitialAd() {
    if (!_instance || !_instance->interstitialAd) return;
    // An interstitial that is not loaded yet is skipped, not queued for later. Unlike the banner,
    // this does not ask whether the player is a guest.
    if (_instance->interstitialAd->IsLoaded() && !KeldBridge::IsInInventory(kRemoveAds))
        _instance->interstitialAd->Show();
}

void AdManager::DisplayRewardAd(Callback onRewardSuccess, Callback onRewardFail) {
    if (!_instance) return;
    if (_instance->rewardAd && _instance->rewardAd->IsLoaded()) _instance->rewardAd->Show();
    // Both are kept until the next call replaces them, and either may be empty, since the event
    // handlers test them before calling.
    _instance->onRewardSuccess = std::move(onRewardSuccess);
    _instance->onRewardFail = std::move(onRewardFail);
}

bool AdManager::IsRewardAdLoaded() {
    return _instance && _instance->isRewardAdLoaded;
}
