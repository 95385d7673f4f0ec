#pragma once
// The autopilot's hands outside a run: it waits on the main menu for the startup chain, presses
// play, and at the game-over choices pays for a continue (up to a number of times) or goes home.
// It listens to the bridge as the screen does, and keeps what the summary reports.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "trundlo/summary.h"

namespace Calvora {
class KeldBridgeUI;
}

namespace Calvora::App {

class MenuPlayer {
public:
    // continues: how many times to continue at the game-over choices; adContinue: by the rewarded
    // ad (at least once) rather than with Zinnets; shop: items to buy before playing.
    MenuPlayer(int continues, bool adContinue = false, std::vector<std::string> shop = {});
    MenuPlayer(const MenuPlayer&) = delete;
    MenuPlayer& operator=(const MenuPlayer&) = delete;

    // The startup chain has ended: logged in with a balance, or failed for good.
    bool StartupEnded() const;
    // Buys the listed items one by one through their shop rows, as a player would (the guest
    // warning's "Buy" included). Call once a frame until it answers false.
    bool Shopping();

    // Presses the main menu's play button; false when there is none.
    bool PressPlay();

    enum class Choice { None, Continue, Home };
    // Called once a frame during play: picks a game-over choice once the popup has been up a moment.
    Choice Decide();
    // The run chain is over: home was chosen and the main menu is back.
    bool Finished() const { return wentHome_ && homeFrames_ > 1; }
    void AfterFrame();

    // The balance and leaderboard at the end, asked afresh; call between frames until Ended.
    void RequestFinalNumbers();
    bool FinalNumbersArrived() const;

    ServicesSummary summary;

private:
    KeldBridgeUI* Screen();
    KeldBridgeUI* screen_ = nullptr;
    int allowedContinues_;
    int attempts_ = 0;
    bool loggedIn_ = false;
    bool loginFailed_ = false;
    bool balanceKnown_ = false;
    int popupFrames_ = 0;
    bool wentHome_ = false;
    int homeFrames_ = 0;
    bool awaitingBalance_ = false;
    bool awaitingLeaderboard_ = false;
    // Game loads seen, to notice each new run and where it started.
    int loadsSeen_ = 0;
    bool runStartNoted_ = true;
    bool continueClicked_ = false;
    bool adContinue_ = false;
    bool adClicked_ = false;

    // Shopping.
    void FinishPurchase(const std::string& status);
    std::vector<std::string> shop_;
    std::size_t shopIndex_ = 0;
    bool purchasing_ = false;
    int purchaseFrames_ = 0;
    int statusChanges_ = 0;
    std::string purchaseStatus_;
    bool warningAnswered_ = false;
    Engine::Subscriptions listening_;
};

}  // namespace Calvora::App
