/*
 * Handles what surrounds a run for the autopilot: it buys the listed catalog items, presses play
 * and answers the game-over popup by clicking the main menu's own buttons. Bridge events set the
 * login, balance, purchase and leaderboard state, which the methods called between frames then
 * test. The order of use is StartupEnded until true, Shopping until false, PressPlay, then
 * AfterFrame and Decide on each frame, and RequestFinalNumbers last. Decide only notes a continue
 * that was clicked; AfterFrame counts it once the Game scene has loaded again. What is learned
 * along the way gathers in summary.
 */
#include "trundlo/menu_player.h"

#include "bridge/catalog_item_ui.h"
#include "bridge/keld_bridge.h"
#include "bridge/keld_bridge_ui.h"
#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "platform/engine.h"
#include "platform/popups.h"
#include "platform/ui.h"

#include <algorithm>

namespace Calvora::App {

namespace {
// How long the autopilot looks at the game-over choices before it picks one.
constexpr int kChoiceFrames = 60;
// Frames a finished purchase is given for its balance refresh, and a purchase that stays at Begin.
constexpr int kPurchaseSettleFrames = 120;
constexpr int kPurchaseGiveUpFrames = 600;

}  // namespace

// Null means there is no usable menu at the moment, so callers must test the result. A search that
// finds nothing is repeated on the next call.
KeldBridgeUI* MenuPlayer::Screen() {
    // The main menu is kept across loads and lives as long as the engine: found once, it stays. It
    // counts only while its object is active, as a search would see it.
    if (!screen_) screen_ = Engine::FindObjectOfType<KeldBridgeUI>();
    return screen_ && screen_->gameObject().ActiveInHierarchy() ? screen_ : nullptr;
}

// With adContinue a count of 0 is raised to 1; without it, 0 means going home at the first game
// over. The callbacks capture this, and listening_ is the last member declared, so it is destroyed
// before the fields they write to.
MenuPlayer::MenuPlayer(int continues, bool adContinue, std::vector<std::string> shop)
    : allowedContinues_(adContinue ? std::max(continues, 1) : continues),
      adContinue_(adContinue),
      shop_(std::move(shop)) {
    // Statuses that arrive outside a purchase are dropped. Only the latest name is kept for
    // Shopping to test.
    listening_ += KeldBridge::OnPurchaseStatusChanged.Subscribe([this](PurchaseStatus status) {
        if (!purchasing_) return;
        ++statusChanges_;
        purchaseStatus_ = PurchaseStatusName(status);
    });
    listening_ += KeldBridge::OnMessageUpdate.Subscribe([this](const std::string& message, bool) {
        summary.messages.push_back(message);
        // A backend error ends the startup chain: nothing more will come.
        if (message.rfind("[Vantaro]: ", 0) == 0 && !loggedIn_) loginFailed_ = true;
    });
    listening_ += KeldBridge::OnLoginStatusChanged.Subscribe([this](LoginStatus status) {
        if (status == LoginStatus::Fail) loginFailed_ = true;
    });
    listening_ += KeldBridge::OnLogin.Subscribe(
        [this](bool, bool, const std::shared_ptr<ZinnetsSDK::User>&) { loggedIn_ = true; });
    // A negative balance neither ends the startup nor answers a request. The first valid one
    // becomes balanceBefore; later ones are stored only while the final request is open. With 500
    // at login, 480 after a purchase and 480 on request, the summary holds 500 and 480.
    listening_ += KeldBridge::OnBalanceUpdated.Subscribe([this](std::int64_t balance) {
        if (balance < 0) return;
        if (!balanceKnown_) summary.balanceBefore = balance;
        balanceKnown_ = true;
        if (awaitingBalance_) {
            summary.balanceAfter = balance;
            awaitingBalance_ = false;
        }
    });
    listening_ += KeldBridge::OnLeaderboardHandlerStatusChanged.Subscribe(
        [this](const Engine::Backend::LeaderboardReply& r) {
            summary.leaderboard.clear();
            for (const Engine::Backend::LeaderboardRow& row : r.leaderboard)
                summary.leaderboard.emplace_back(row.displayName, row.statValue);
            awaitingLeaderboard_ = false;
        });
}

bool MenuPlayer::StartupEnded() const {
    return (loggedIn_ && balanceKnown_) || loginFailed_;
}

// Each call either advances the open purchase or starts the next one. The call that finishes the
// last item still answers true; the one after it finds shopIndex_ at the end and answers false.
bool MenuPlayer::Shopping() {
    if (purchasing_) {
        ++purchaseFrames_;
        // The guest warning asks first; its first button buys.
        if (!warningAnswered_ && Engine::Popups::VisibleCount("YesAndNo") > 0) {
            if (Engine::GameObject* yes = Engine::FindObject("Yes"))
                if (auto* button = yes->GetComponent<Engine::UI::Button>(); button && button->Click())
                    warningAnswered_ = true;
            return true;
        }
        // Both limits count from the start of the purchase, not from its last status. A Success at
        // frame 30 is recorded at frame 121, while a purchase still at Begin is recorded at frame
        // 601.
        const bool ended = purchaseStatus_ == "Success" || purchaseStatus_ == "Fail";
        // An ended purchase waits for the balance it moved; one left at Begin (too little balance,
        // no store) is given a few seconds.
        if ((ended && purchaseFrames_ > kPurchaseSettleFrames) || purchaseFrames_ > kPurchaseGiveUpFrames)
            FinishPurchase(purchaseStatus_.empty() ? "None" : purchaseStatus_);
        return true;
    }
    if (shopIndex_ >= shop_.size()) return false;
    const std::string& item = shop_[shopIndex_];
    KeldBridgeUI* screen = Screen();
    // The default iterator only gives the expression a value when there is no screen. The test
    // below checks screen first, so that iterator is never compared.
    auto row = screen ? screen->catalogItemsUI.find(item) : decltype(screen->catalogItemsUI.end()){};
    if (!screen || row == screen->catalogItemsUI.end() || !row->second) {
        FinishPurchase("NotInCatalog");
        return true;
    }
    // This state is reset before the click because the status handler ignores everything while
    // purchasing_ is false, including a status raised from within Click.
    purchasing_ = true;
    purchaseFrames_ = 0;
    statusChanges_ = 0;
    purchaseStatus_.clear();
    warningAnswered_ = false;
    if (!row->second->buyButton || !row->second->buyButton->Click()) FinishPurchase("Unavailable");
    return true;
}

// Needs shopIndex_ to be in range and moves it on, so each item gets one entry, bought or not.
void MenuPlayer::FinishPurchase(const std::string& status) {
    summary.purchases.push_back(
        {shop_[shopIndex_], status, KeldBridge::_instance ? KeldBridge::Balance() : 0});
    purchasing_ = false;
    ++shopIndex_;
}

bool MenuPlayer::PressPlay() {
    KeldBridgeUI* screen = Screen();
    return screen && screen->playButton && screen->playButton->Click();
}

void MenuPlayer::AfterFrame() {
    if (wentHome_) ++homeFrames_;
    // This stands before the load check on purpose: a load clears runStartNoted_ below, so the
    // distance is read on the next call at the earliest, when the new run's data is ready.
    if (!runStartNoted_ && Trundlo::DataManager::HasRun()) {
        // One frame after the load the run data has restored or zeroed its distance.
        summary.kmAtStart.push_back(Trundlo::DataManager::WholeKm(Trundlo::DataManager::KmsTravelled()));
        runStartNoted_ = true;
    }
    const int loads = Engine::SceneManager::LoadCount();
    if (loads != loadsSeen_ && Engine::SceneManager::ActiveSceneName() == "Game") {
        runStartNoted_ = false;
        popupFrames_ = 0;
        if (continueClicked_) ++summary.continues;
        if (adClicked_) ++summary.adContinues;
        continueClicked_ = false;
        adClicked_ = false;
    }
    loadsSeen_ = loads;
}

MenuPlayer::Choice MenuPlayer::Decide() {
    if (wentHome_) return Choice::None;
    KeldBridgeUI* screen = Screen();
    if (!screen) return Choice::None;
    Engine::Popups::Popup& popup = screen->gameOverPopup;
    if (!popup.IsValid() || popup.State() != Engine::Popups::PopupState::Shown) {
        popupFrames_ = 0;
        return Choice::None;
    }
    // The crash distance is taken on the first frame the popup is seen, and the choice falls on
    // the 60th. A popup that hides in between starts the count again.
    if (++popupFrames_ == 1 && Trundlo::DataManager::HasRun())
        summary.kmAtCrash.push_back(Trundlo::DataManager::WholeKm(Trundlo::DataManager::KmsTravelled()));
    if (popupFrames_ < kChoiceFrames) return Choice::None;
    // attempts_ grows only when a click is accepted. If the ad button refuses, the paid branch is
    // closed to an ad player, so the choice falls through to home.
    if (adContinue_) {
        Engine::UI::Button* ad = popup.Button(2);
        if (attempts_ < allowedContinues_ && ad && ad->Click()) {
            ++attempts_;
            adClicked_ = true;
            return Choice::Continue;
        }
    }
    Engine::UI::Button* pay = popup.Button(1);
    if (!adContinue_ && attempts_ < allowedContinues_ && KeldBridge::CanUseZinnetsForLife() && pay &&
        pay->Click()) {
        ++attempts_;
        continueClicked_ = true;
        return Choice::Continue;
    }
    Engine::UI::Button* home = popup.Button(0);
    if (home) home->Click();
    // Set even when there is no home button, so that the chain still ends: Finished turns true
    // after two more AfterFrame calls.
    wentHome_ = true;
    return Choice::Home;
}

void MenuPlayer::RequestFinalNumbers() {
    if (!KeldBridge::_instance) return;
    // Each flag is raised before its request, so an answer that comes during the call still clears
    // it. Without a bridge neither is raised and FinalNumbersArrived is true at once.
    awaitingBalance_ = true;
    KeldBridge::RefreshUserBalance();
    awaitingLeaderboard_ = true;
    if (KeldBridgeUI* screen = Screen())
        screen->DisplayLeaderboard();
    else
        KeldBridge::GetLeaderboard();
}

bool MenuPlayer::FinalNumbersArrived() const {
    return !awaitingBalance_ && !awaitingLeaderboard_;
}

}  // namespace Calvora::App
