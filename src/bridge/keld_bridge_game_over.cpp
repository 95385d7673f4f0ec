// The bridge's game-over choices: the popup's event, the saved-life flag and the paid continue.
#include <memory>

#include "bridge/ad_seam.h"
#include "bridge/keld_bridge.h"
#include "wallet/transfer_api_request.h"
#include "wallet/zinnets.h"

namespace Calvora {

bool KeldBridge::CanUseZinnetsForLife() {
    return _instance && _instance->balance > _instance->priceForExtraLife;
}

bool KeldBridge::IsContinuedGame() {
    return _instance && _instance->isContinuedGame;
}

void KeldBridge::StartGameOver(const std::string& score, Callback onHomeCallback,
                               Callback onContinueWithZinnets, Callback onContinueWithAds,
                               Callback onContinueFailed) {
    if (_instance)
        _instance->ShowGameOver(score, std::move(onHomeCallback), std::move(onContinueWithZinnets),
                                std::move(onContinueWithAds), std::move(onContinueFailed));
}

void KeldBridge::ShowGameOver(const std::string& score, Callback home, Callback continueWithZinnets,
                              Callback continueWithAds, Callback continueFailed) {
    // The screen gets the bridge's own handlers, never the game's callbacks.
    if (OnGameOver.HasSubscribers())
        OnGameOver.Raise(score, isContinuedGame, Bound([this] { HomeCallBackInternal(); }),
                         Bound([this] { ContineWithZinnetsInternal(); }),
                         Bound([this] { ContineWithAdsInternal(); }));
    onHomeCallback = std::move(home);
    onContinueWithZinnets = std::move(continueWithZinnets);
    onContinueWithAds = std::move(continueWithAds);
    onContinueFailed = std::move(continueFailed);
}

void KeldBridge::HomeCallBackInternal() {
    Engine::Debug::Log("Home has called back");
    isContinuedGame = false;
    if (onHomeCallback) onHomeCallback();
}

void KeldBridge::ContineWithZinnetsInternal() {
    Engine::Debug::Log("Continue with Zinnets");
    PayForExtraLife(onContinueWithZinnets, Bound([this] { ContinueFailedInternal(); }));
}

void KeldBridge::ContineWithAdsInternal() {
    Engine::Debug::Log("Start watching ad");
    // An earned reward continues the run; an ad closed early brings the choices back.
    if (RewardedAdsSeam::Current().ShowRewardAd(Bound([this] { ContineWithAdSuccess(); }),
                                                Bound([this] { ContinueFailedInternal(); })))
        return;
    LogMessage("No ad available", true);
    ContinueFailedInternal();
}

void KeldBridge::ContineWithAdSuccess() {
    isContinuedGame = true;
    if (onContinueWithAds) onContinueWithAds();
}

void KeldBridge::ContinueFailedInternal() {
    if (onContinueFailed) onContinueFailed();
}

void KeldBridge::PayForExtraLife(Callback onSuccess, Callback /*onFailure: the stored one is called*/) {
    const std::int32_t price = priceForExtraLife;
    if (balance < price) {
        LogMessage("Insufficient Zinnets", true);
        if (onContinueFailed) onContinueFailed();
        return;
    }
    ZinnetsSDK::Zinnets* wallet = ZinnetsSDK::Zinnets::Instance;
    if (!wallet) {
        LogMessage("Zinnets Transaction fail: No wallet client", false);
        if (onContinueFailed) onContinueFailed();
        return;
    }
    wallet->CreateTransfer(std::make_shared<ZinnetsSDK::TransferAPIRequest>(
        price, "Extra Life", Bound([this, onSuccess](const std::string& hash) {
            Engine::Debug::Log("Paid zinnets successfully: " + hash);
            isContinuedGame = true;
            // The menu shows the balance the payment left.
            RefreshUserBalance();
            if (onSuccess) onSuccess();
        }),
        Bound([this](const std::string& error) {
            LogMessage("Zinnets Transaction fail: " + error, false);
            if (onContinueFailed) onContinueFailed();
        })));
}

}  // namespace Calvora
