#include "ads_store/ad_manager.h"

#include "bridge/keld_bridge.h"
#include "flow/game_controller.h"
#include "platform/engine.h"
#include "platform/popups.h"

namespace A = Engine::Ads;
using Calvora::KeldBridge;

namespace {
constexpr const char* kRemoveAds = "removeads";
// Handler slots on the current ad objects.
enum Slot { kLoaded = 1, kFailed, kClosed, kLeaving, kEarned };
}  // namespace

AdManager::AdManager()
    : androidAppId("trundlo-test-app"),
      androidBannerAdId("trundlo-test-banner"),
      androidInterstitialAdId("trundlo-test-interstitial"),
      androidRewardAdId("trundlo-test-rewarded") {
    _instance = this;
}

AdManager::~AdManager() {
    if (_instance == this) _instance = nullptr;
}

void AdManager::Awake() {
    Engine::Navigation::OnGameEvent.Subscribe(this, [this](const std::string& event) { OnGameEvent(event); });
    KeldBridge::OnLogin.Subscribe(this, [this](bool, bool, const std::shared_ptr<KeldBridge::User>&) {
        if (onMainMenu_) DisplayBannerAd();
    });
    KeldBridge::OnCatalogUpdated.Subscribe(this, [this](const auto&) {
        if (onMainMenu_) DisplayBannerAd();
    });
    rewardedSeam_.emplace(rewarded_);
    InitAds();
}

bool AdManager::Rewarded::ShowRewardAd(Callback onEarned, Callback onClosed) {
    if (!IsRewardAdLoaded()) return false;
    DisplayRewardAd(std::move(onEarned), std::move(onClosed));
    return true;
}

void AdManager::OnDestroy() {
    Engine::Navigation::OnGameEvent.UnsubscribeAll(this);
    KeldBridge::OnLogin.UnsubscribeAll(this);
    KeldBridge::OnCatalogUpdated.UnsubscribeAll(this);
    rewardedSeam_.reset();
    RewardEventsDisable();
    if (bannerAd) {
        bannerAd->OnAdFailedToLoad.UnsubscribeAll(this);
        bannerAd->OnAdLeavingApplication.UnsubscribeAll(this);
    }
    if (interstitialAd) {
        interstitialAd->OnAdLoaded.UnsubscribeAll(this);
        interstitialAd->OnAdFailedToLoad.UnsubscribeAll(this);
        interstitialAd->OnAdClosed.UnsubscribeAll(this);
        interstitialAd->OnAdLeavingApplication.UnsubscribeAll(this);
    }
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
        onMainMenu_ = false;
        HideBannerAd();
    }
}

void AdManager::InitAds() {
    client_ = A::DefaultClient();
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
    bannerAd->OnAdFailedToLoad.Subscribe(
        this, [this](A::BannerView*, const A::AdFailedToLoadEventArgs&) { RequestBanner(); }, kFailed);
    bannerAd->OnAdLeavingApplication.Subscribe(
        this, [this](A::BannerView*, const A::AdEventArgs&) { bannerAd->Destroy(); }, kLeaving);
}

void AdManager::RequestInterstitialAd() {
    if (interstitialAd) interstitialAd->Destroy();
    interstitialAd = client_->CreateInterstitial(androidInterstitialAdId);
    const A::AdRequest request = BuildRequest();
    InterstitialEventsEnable();
    interstitialAd->LoadAd(request);
}

void AdManager::InterstitialEventsEnable() {
    interstitialAd->OnAdLoaded.Subscribe(
        this, [](A::InterstitialAd*, const A::AdEventArgs&) {}, kLoaded);
    interstitialAd->OnAdFailedToLoad.Subscribe(
        this, [this](A::InterstitialAd*, const A::AdFailedToLoadEventArgs&) { RequestInterstitialAd(); },
        kFailed);
    interstitialAd->OnAdClosed.Subscribe(
        this, [this](A::InterstitialAd*, const A::AdEventArgs&) { RequestInterstitialAd(); }, kClosed);
    interstitialAd->OnAdLeavingApplication.Subscribe(
        this, [this](A::InterstitialAd*, const A::AdEventArgs&) { interstitialAd->Destroy(); }, kLeaving);
}

void AdManager::RequestRewardAd() {
    RewardEventsDisable();
    isRewardAdLoaded = false;
    rewardAd = client_->CreateRewarded(androidRewardAdId);
    const A::AdRequest request = BuildRequest();
    RewardEventsEnable();
    rewardAd->LoadAd(request);
}

void AdManager::RewardEventsEnable() {
    rewardAd->OnAdLoaded.Subscribe(
        this,
        [this](A::RewardedAd*, const A::AdEventArgs&) {
            Engine::Debug::Log("Reward Ad Ready");
            isRewardAdLoaded = true;
        },
        kLoaded);
    rewardAd->OnAdFailedToLoad.Subscribe(
        this,
        [this](A::RewardedAd*, const A::AdFailedToLoadEventArgs&) {
            isRewardAdLoaded = false;
            RequestRewardAd();
        },
        kFailed);
    rewardAd->OnUserEarnedReward.Subscribe(
        this,
        [this](A::RewardedAd*, const A::Reward&) {
            if (onRewardSuccess) onRewardSuccess();
            RequestRewardAd();
        },
        kEarned);
    rewardAd->OnAdClosed.Subscribe(
        this,
        [this](A::RewardedAd*, const A::AdEventArgs&) {
            if (onRewardFail) onRewardFail();
            RequestRewardAd();
        },
        kClosed);
}

void AdManager::RewardEventsDisable() {
    if (!rewardAd) return;
    rewardAd->OnAdLoaded.Unsubscribe(this, kLoaded);
    rewardAd->OnAdFailedToLoad.Unsubscribe(this, kFailed);
    rewardAd->OnUserEarnedReward.Unsubscribe(this, kEarned);
    rewardAd->OnAdClosed.Unsubscribe(this, kClosed);
}

void AdManager::DisplayBannerAd() {
    if (!_instance || !_instance->bannerAd) return;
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
    if (_instance->interstitialAd->IsLoaded() && !KeldBridge::IsInInventory(kRemoveAds))
        _instance->interstitialAd->Show();
}

void AdManager::DisplayRewardAd(Callback onRewardSuccess, Callback onRewardFail) {
    if (!_instance) return;
    if (_instance->rewardAd && _instance->rewardAd->IsLoaded()) _instance->rewardAd->Show();
    _instance->onRewardSuccess = std::move(onRewardSuccess);
    _instance->onRewardFail = std::move(onRewardFail);
}

bool AdManager::IsRewardAdLoaded() {
    return _instance && _instance->isRewardAdLoaded;
}
