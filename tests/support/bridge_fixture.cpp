/*
 * Drives the game's bridge against local services and turns its events into text lines that tests
 * can search. The constructor starts the services and installs a backend, MakeBridge builds the
 * wallet settings and the bridge, and the stepping helpers run HTTP and frames until a condition
 * holds. Login and balance waits read the recorder's lines instead of registering callbacks of
 * their own. The engine can be replaced in mid-test while the services and the recorder live on,
 * and teardown takes these down in a fixed order.
 */
#include "support/bridge_fixture.h"

#include <httplib.h>

#include "platform/popups.h"
#include "platform/webview.h"
#include "scenes/game_scene.h"
#include "scenes/main_menu.h"
#include "services/wallet_emulator/wallet_emulator.h"
#include "wallet/zinnets.h"
#include "wallet/zinnets_init.h"
#include "wallet/zinnets_session.h"

namespace BridgeTest {

using Calvora::KeldBridge;

// Each handler captures this recorder, so a copy would still write to the first one's lines; hence
// the deleted copy operations.
Recorder::Recorder() {
    listening_ += KeldBridge::OnMessageUpdate.Subscribe([this](const std::string& m, bool isError) {
        lines.push_back((isError ? "error:" : "message:") + m);
    });
    listening_ += KeldBridge::OnLoginStatusChanged.Subscribe([this](Calvora::LoginStatus s) {
        lines.push_back("status:" + std::string(Calvora::LoginStatusName(s)));
    });
    listening_ += KeldBridge::OnLogin.Subscribe(
        [this](bool first, bool guest, const std::shared_ptr<ZinnetsSDK::User>&) {
            lines.push_back(std::string("login:") + (first ? "true" : "false") + "," +
                            (guest ? "true" : "false"));
        });
    listening_ += KeldBridge::OnBalanceUpdated.Subscribe(
        [this](std::int64_t b) { lines.push_back("balance:" + std::to_string(b)); });
    listening_ += KeldBridge::OnCatalogUpdated.Subscribe(
        [this](const std::vector<Engine::Backend::CatalogRecord>& items) {
            lines.push_back("catalog:" + std::to_string(items.size()));
        });
    listening_ += KeldBridge::OnPurchaseStatusChanged.Subscribe([this](Calvora::PurchaseStatus s) {
        lines.push_back("purchase:" + std::string(Calvora::PurchaseStatusName(s)));
    });
    // The line holds only the row count; the whole reply is kept for tests that look at the rows.
    listening_ += KeldBridge::OnLeaderboardHandlerStatusChanged.Subscribe(
        [this](const Engine::Backend::LeaderboardReply& r) {
            lastLeaderboard = r;
            lines.push_back("leaderboard:" + std::to_string(r.leaderboard.size()));
        });
    listening_ +=
        KeldBridge::OnGameOver.Subscribe([this](const std::string& score, bool used, std::function<void()> h,
                                                std::function<void()> z, std::function<void()> a) {
            // Each game over overwrites the three handlers, so a test that calls one acts on the
            // latest screen.
            home = std::move(h);
            continueWithZinnets = std::move(z);
            continueWithAds = std::move(a);
            lines.push_back("gameover:" + score + "," + (used ? "true" : "false"));
        });
    listening_ += Engine::Navigation::OnGameEvent.Subscribe(
        [this](const std::string& e) { lines.push_back("nav:" + e); });
}

// Searching backwards from position 0 can match only at the start of a line. An empty prefix
// returns every line.
std::vector<std::string> Recorder::With(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// Compares whole lines: "balance:5" does not count "balance:50".
std::size_t Recorder::Count(const std::string& line) const {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

BridgeFixture::BridgeFixture() {
    // No configured wallet: the local service is started, as for a player's run.
    for (const char* name : {"ZINNETS_CONFIG", "ZINNETS_ENVIRONMENT", "ZINNETS_PRODUCTION_API_URL",
                             "ZINNETS_SANDBOX_API_URL", "ZINNETS_DEVELOPMENT_API_URL"})
        unsetenv(name);
    // Records the address and reports success, so no real browser opens.
    Engine::Web::SetBrowserOpener([this](const std::string& url) {
        browserOpened.push_back(url);
        return true;
    });
    Calvora::Services::LocalServicesOptions options;
    options.dataFolder = data_.Path();
    // The test binary is no game: the built one replays the runs.
    options.scoreVerifier = TRUNDLO_EXE;
    // A failed start is reported, but the constructor carries on.
    if (const Engine::Status started = services.Start(runtime(), options); !started)
        ADD_FAILURE() << "local services: " << started.error();
    InstallBackend();
    EXPECT_TRUE(Calvora::Scenes::RegisterScenes({}));
}

// The opener captures this fixture, so it is replaced before the fixture is gone.
BridgeFixture::~BridgeFixture() {
    Engine::Web::SetBrowserOpener({});
}

void BridgeFixture::TearDown() {
    // No credential reaches the log in readable form: the wallet's secrets and the stored tokens.
    std::vector<std::string> secrets{services.WalletConfig().APP_KEY,
                                     services.WalletConfig().SERVER_API_TOKEN};
    // The session is read only while an engine exists; a test may have ended with none.
    if (runtime_) {
        const ZinnetsSDK::ZinnetsSession stored;
        secrets.insert(secrets.end(),
                       {stored.RefreshToken(), stored.GuestToken(), stored.GuestFirebaseToken()});
    }
    // Empty secrets are skipped because an empty string is found at position 0 of any line and
    // would fail the check every time.
    for (const auto& line : log.Lines())
        for (const std::string& secret : secrets)
            if (!secret.empty()) {
                EXPECT_EQ(line.text.find(secret), std::string::npos) << "a credential in: " << line.text;
            }
    // The engine and its HTTP client go before the services.
    runtime_.reset();
    // The recorder goes after the engine, so an event raised during shutdown still finds it alive.
    recorder.reset();
    services.Stop();
}

// Runs again for each new engine, because the backend is installed into one runtime and backend_
// must point to the current one.
void BridgeFixture::InstallBackend() {
    backend_ = &Calvora::Services::LocalBackend::Install(runtime());
    backend_->SetScoreVerifier(Calvora::Services::GameScoreVerifier(TRUNDLO_EXE));
}

KeldBridge& BridgeFixture::MakeBridge(const BridgeSettings& settings) {
    ZinnetsSDK::ZinnetsConfig wallet = services.WalletConfig();
    // Every address entry gets the override, so it holds whichever one the client picks.
    if (!settings.walletApiUrl.empty())
        for (auto& addresses : wallet.addresses) addresses.api = settings.walletApiUrl;
    Engine::CreateObject("ZinnetsInit")->AddComponent<ZinnetsSDK::ZinnetsInit>(wallet);
    Engine::GameObject* object = Engine::CreateObject("KeldBridge");
    // The object stays inactive until its fields are set, so code that runs on activation sees the
    // test's settings and not the defaults.
    object->SetActive(false);
    auto* bridge = object->AddComponent<KeldBridge>();
    bridge->vantaroTitleId = settings.titleId;
    bridge->deauthorizeByDefault = settings.deauthorizeByDefault;
    bridge->priceForExtraLife = settings.priceForExtraLife;
    bridge->journalRetrySeconds = settings.journalRetrySeconds;
    // The store's Zinnet packs, as the Boot scene lists them.
    bridge->storeNamespace = "com.calvora.trundlo";
    // Names and prices pair up by index: "mediumzinnets" costs 550.
    bridge->itemNames = {"smallzinnets", "mediumzinnets", "largezinnets"};
    bridge->itemPrices = {100, 550, 1200};
    object->SetActive(true);
    menu_ = settings.withMenu ? Calvora::Scenes::BuildMainMenu() : nullptr;
    return *bridge;
}

// The old engine is destroyed before the new one is made. No bridge is built here, so a test that
// needs one calls MakeBridge again.
void BridgeFixture::RestartProcess(bool editor, double requestTimeoutSeconds) {
    runtime_.reset();
    Engine::RuntimeConfig config = Config();
    config.editor = editor;
    if (requestTimeoutSeconds > 0) config.http.requestTimeoutSeconds = requestTimeoutSeconds;
    runtime_ = std::make_unique<Engine::Runtime>(config);
    InstallBackend();
    // Without this, a login line from the earlier process would satisfy a wait in the new one. The
    // last leaderboard and the game-over handlers are kept.
    recorder->lines.clear();
    log.Clear();
}

void BridgeFixture::SeedLeaderboard(const std::filesystem::path& dataFolder,
                                    const std::vector<std::pair<std::string, int>>& players) {
    Calvora::Services::LocalBackendSettings settings;
    settings.dataFolder = dataFolder;
    Calvora::Services::LocalBackend other(runtime(), settings);
    other.SetTitleId("trundlo-test");
    // A refusal does not raise the answer count, so the wait below also runs out and ends the
    // seeding.
    const auto refused = [](const Engine::Backend::BackendError& e) { ADD_FAILURE() << e.report; };
    for (const auto& [name, score] : players) {
        SCOPED_TRACE(name);
        int answers = 0;
        other.LoginWithCustomId(
            {.customId = name, .createAccount = true},
            [&](const Engine::Backend::LoginResult&) { ++answers; }, refused);
        // The updates act for the logged-in player, so the login must be answered first. Both
        // updates are then in flight together, and their answers take the count from 1 to 3 in
        // either order.
        ASSERT_TRUE(StepUntil([&] { return answers == 1; }));
        other.UpdateDisplayName(
            {.displayName = name}, [&](const Engine::Backend::UpdateDisplayNameResult&) { ++answers; },
            refused);
        other.UpdatePlayerStatistics(
            {.statistics = {{"PlayerHighScore", score}}},
            [&](const Engine::Backend::UpdatePlayerStatisticsResult&) { ++answers; }, refused);
        ASSERT_TRUE(StepUntil([&] { return answers == 3; }));
    }
}

// The condition is tested only after a step, so even one that already holds costs a frame.
bool BridgeFixture::StepUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        runtime().HttpClient().Wait(2);
        runtime().Step();
        if (done()) return true;
    }
    return false;
}

void BridgeFixture::StepFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        runtime().HttpClient().Wait(2);
        runtime().Step();
    }
}

bool BridgeFixture::StartUpAndLogIn() {
    const bool done = StepUntil([&] {
        // A balance of -1 counts as no answer yet.
        const auto balances = recorder->With("balance:");
        return !recorder->With("login:").empty() && !balances.empty() && balances.back() != "balance:-1";
    });
    if (!done) {
        std::string said;
        for (const std::string& line : recorder->lines) said += "\n  " + line;
        for (const auto& line : log.Lines()) said += "\n  log: " + line.text;
        ADD_FAILURE() << "the startup chain did not end in a login; it said:" << said;
    }
    return done;
}

void BridgeFixture::StoreRegisteredUser() {
    const auto* wallet = services.Wallet();
    ASSERT_NE(wallet, nullptr);
    httplib::Client client("127.0.0.1", wallet->Port());
    const auto& config = services.WalletConfig();
    const auto reply =
        client.Get(("/access-token?app_id=" + config.APP_ID + "&app_key=" + config.APP_KEY).c_str());
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);
    const auto start = reply->body.find("<code>");
    const auto end = reply->body.find("</code>");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // The 6 is the length of "<code>": with the tag at 10 and the closing tag at 19, the token is
    // the 3 characters from 16.
    ZinnetsSDK::ZinnetsSession().SetRefreshToken(reply->body.substr(start + 6, end - start - 6));
}

std::int64_t BridgeFixture::WalletBalance() {
    const std::size_t before = recorder->With("balance:").size();
    KeldBridge::RefreshUserBalance();
    const bool answered = StepUntil([&] {
        const auto balances = recorder->With("balance:");
        // Two new lines are awaited, the last not -1. With one line before, "balance:-1" makes two
        // and the wait goes on; "balance:250" makes three and ends it.
        return balances.size() >= before + 2 && balances.back() != "balance:-1";
    });
    EXPECT_TRUE(answered) << "no balance answer";
    return Bridge() ? Bridge()->balance : -1;
}

}  // namespace BridgeTest
