#pragma once
// The services bridge on a live engine, against the real local services over loopback: the local
// wallet service started the way the game starts it, and the embedded backend. Every bridge event
// and every navigation event is recorded as a line of text, in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/keld_bridge.h"
#include "bridge/keld_bridge_ui.h"
#include "platform/log.h"
#include "services/backend/local_backend.h"
#include "services/local_services.h"
#include "support/engine_fixture.h"

namespace BridgeTest {

// What the bridge and the screens said, one line per event:
//   "message:<text>" "error:<text>" "status:<name>" "login:<first>,<guest>" "balance:<n>" "catalog:<n>"
//   "purchase:<name>" "leaderboard:<rows>" "gameover:<score>,<used>" "nav:<event>"
class Recorder {
public:
    Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    std::vector<std::string> lines;
    // The game-over handlers the bridge handed to its screen, from the last OnGameOver.
    std::function<void()> home, continueWithZinnets, continueWithAds;
    Engine::Backend::LeaderboardReply lastLeaderboard;

    // Lines that start with `prefix`, in order.
    std::vector<std::string> With(const std::string& prefix) const;
    std::size_t Count(const std::string& line) const;
    bool Has(const std::string& line) const { return Count(line) > 0; }

private:
    Engine::Subscriptions listening_;
};

struct BridgeSettings {
    bool deauthorizeByDefault = false;
    std::int32_t priceForExtraLife = 100;
    std::string titleId = "trundlo-test";
    // Also build the main menu with its KeldBridgeUI.
    bool withMenu = false;
    // The wallet's API as the client is to reach it (a test server in front of the local wallet);
    // empty: the local wallet itself.
    std::string walletApiUrl = {};
    // First wait before money left in flight is tried again.
    float journalRetrySeconds = 0.05f;
};

class BridgeFixture : public TestSupport::EngineTest {
protected:
    BridgeFixture();
    ~BridgeFixture() override;
    void TearDown() override;

    // The wallet settings (ZinnetsInit) and the bridge, as the Boot scene makes them.
    Calvora::KeldBridge& MakeBridge(const BridgeSettings& settings = {});
    // A new process on the same data folders; the local services keep running. `editor`: a
    // development run (--dev).
    // `requestTimeoutSeconds` above 0 bounds every HTTP request of the new process.
    void RestartProcess(bool editor = false, double requestTimeoutSeconds = 0);
    // Steps frames, letting the loopback services answer, until `done` holds.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 6000);
    void StepFrames(int frames);

    // The startup chain has ended in a wallet login and its balance answer.
    bool StartUpAndLogIn();
    // A refresh token of the wallet's local player, as a previous run would have stored.
    void StoreRegisteredUser();
    // The balance the wallet holds for the logged-in user, asked afresh.
    std::int64_t WalletBalance();
    // Other players' high scores, as (name, score): each signed in under its name, shown by it and
    // with its score, by a second backend client on `dataFolder`. Any refusal fails the test.
    void SeedLeaderboard(const std::filesystem::path& dataFolder,
                         const std::vector<std::pair<std::string, int>>& players);

    Calvora::Services::LocalBackend& Backend() { return *backend_; }
    Calvora::KeldBridge* Bridge() { return Calvora::KeldBridge::_instance; }
    Calvora::KeldBridgeUI* Menu() { return menu_; }

    std::unique_ptr<Recorder> recorder = std::make_unique<Recorder>();
    Engine::LogCapture log;
    std::vector<std::string> browserOpened;
    Calvora::Services::LocalServices services;

private:
    void InstallBackend();
    Calvora::Services::LocalBackend* backend_ = nullptr;
    Calvora::KeldBridgeUI* menu_ = nullptr;
};

}  // namespace BridgeTest
