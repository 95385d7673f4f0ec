// The bridge's game-over choices: the popup's event, the saved-life flag and the paid continue,
// whose payment is journaled like every other (keld_bridge_money.cpp).
#include <nlohmann/json.hpp>

#include <memory>

#include "bridge/ad_seam.h"
#include "bridge/keld_bridge.h"
#include "bridge/money_keys.h"
#include "platform/crash_point.h"
#include "wallet/zinnets.h"

namespace Calvora {

bool KeldBridge::CanUseZinnetsForLife() {
    return _instance && _instance->balance > _instance->priceForExtraLife;
}

bool KeldBridge::IsContinuedGame() {
    return _instance && _instance->isContinuedGame;
}

// Static entry for the game. Without an instance no popup is raised and none of the callbacks is
// kept or called.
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
    // Each game over replaces the callbacks of the one before. The handlers given to the screen
    // read these fields when a choice is made, and test them first, so an empty callback is
    // allowed.
    onHomeCallback = std::move(home);
    onContinueWithZinnets = std::move(continueWithZinnets);
    onContinueWithAds = std::move(continueWithAds);
    onContinueFailed = std::move(continueFailed);
}

// Going home ends the run, so the flag is cleared before the callback, which then already sees
// IsContinuedGame() as false.
void KeldBridge::HomeCallBackInternal() {
    Engine::Debug::Log("Home has called back");
    isContinuedGame = false;
    if (onHomeCallback) onHomeCallback();
}

void KeldBridge::ContineWithZinnetsInternal() {
    Engine::Debug::Log("Continue with Zinnets");
    PayForExtraLife(onContinueWithZinnets, Bound([this] { ContinueFailedInternal(); }));
}

// A false result from ShowRewardAd means that no ad was started, and the failure path is then
// taken here.
void KeldBridge::ContineWithAdsInternal() {
    Engine::Debug::Log("Start watching ad");
    // An earned reward continues the run; an ad closed early brings the choices back.
    if (RewardedAdsSeam::Current().ShowRewardAd(Bound([this] { ContineWithAdSuccess(); }),
                                                Bound([this] { ContinueFailedInternal(); })))
        return;
    LogMessage("No ad available", true);
    ContinueFailedInternal();
}

// The flag is set before the game resumes, so that the next game over of this run reports it as
// continued.
void KeldBridge::ContineWithAdSuccess() {
    isContinuedGame = true;
    if (onContinueWithAds) onContinueWithAds();
}

void KeldBridge::ContinueFailedInternal() {
    if (onContinueFailed) onContinueFailed();
}

void KeldBridge::PayForExtraLife(Callback onSuccess,
                                 const Callback& /*onFailure: the stored one is called*/) {
    // Read once, so the amount checked against the balance is also the amount written to the
    // journal.
    const std::int32_t price = priceForExtraLife;
    if (balance < price) {
        LogMessage("Insufficient Zinnets", true);
        if (onContinueFailed) onContinueFailed();
        return;
    }
    if (!ZinnetsSDK::Zinnets::Instance) {
        LogMessage("Zinnets Transaction fail: No wallet client", false);
        if (onContinueFailed) onContinueFailed();
        return;
    }
    // One continue at a time: a second press while it is being paid for pays nothing more.
    if (!continueStarting_.empty()) return;
    // The random part gives each attempt its own key, so a later continue is not mistaken for an
    // earlier one.
    JournalEntry opening = NewEntry("continue-" + RandomKey(), "continue", "Extra Life", price, "pay");
    opening.data = nlohmann::json{{"user", currentUser ? currentUser->userId : std::string()}}.dump();
    // The entry is written before any payment starts; if that fails, nothing is paid and the
    // choices come back through the failure callback.
    const std::optional<JournalEntry> entry = Engine::MoneyJournal::Open(opening);
    if (!entry) {
        LogMessage("Zinnets Transaction fail: the payment record cannot be written", false);
        if (onContinueFailed) onContinueFailed();
        return;
    }
    // The key and the callback are stored before PayEntry(), so they are in place even if the
    // payment is answered at once. A non-empty key is also what turns away a second press.
    continueStarting_ = entry->key;
    continuePaid_ = std::move(onSuccess);
    // Marks the point where the journal holds the entry but payment has not begun.
    Engine::CrashPoint("continue-journaled");
    PayEntry(*entry);
}

}  // namespace Calvora
