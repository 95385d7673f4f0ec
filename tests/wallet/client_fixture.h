#pragma once
// A wallet client on a live engine with preferences in a temp folder, wallet pages shown in the
// scripted web view, and the system browser recorded instead of opened. EmulatorTest adds the local
// wallet service on loopback and plays the user on its pages.
//
// Every test's log is captured; at the end no line may hold a credential value: the settings'
// secrets, the tokens stored or held by the session, or a code seen on a deep link (see
// NoteCredential).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "runtime/webview/scripted_web_view.h"
#include "services/wallet_emulator/wallet_emulator.h"
#include "support/engine_fixture.h"
#include "support/fault_server.h"
#include "wallet/zinnets.h"
#include "wallet/zinnets_config.h"

namespace WalletClientTest {

inline constexpr const char* kAppId = "trundlo-test-app";
inline constexpr const char* kAppKey = "app-key-5f2c9a71d3";
inline constexpr const char* kServerToken = "server-token-77d1e0b4";
inline constexpr const char* kGameAccount = "0x00000000000000000000000000000000000000aa";
inline constexpr const char* kScheme = "com.calvora.trundlo://";

// A credential the log must never show in readable form.
void NoteCredential(const std::string& value);
const std::vector<std::string>& NotedCredentials();
// Lines of `lines` that hold a noted credential (empty when the log is clean).
std::vector<std::string> LinesWithCredentials(const std::vector<Engine::LogCapture::Line>& lines);

// Every environment at `baseUrl` (site) and `baseUrl` + "/v1" (API), with the test credentials.
ZinnetsSDK::ZinnetsConfig ConfigFor(const std::string& baseUrl);

// What one operation answered: each success (with its value, when it has one) and each failure text.
struct Answers {
    int successes = 0;
    std::vector<std::string> values;
    std::vector<std::string> failures;
    std::size_t Count() const { return successes + failures.size(); }
    // A success callback of any signature.
    auto Success() {
        return [this](auto&&...) { ++successes; };
    }
    // A success callback with a text (a transaction id).
    std::function<void(const std::string&)> Value() {
        return [this](const std::string& value) {
            ++successes;
            values.push_back(value);
        };
    }
    std::function<void(const std::string&)> Failure() {
        return [this](const std::string& error) { failures.push_back(error); };
    }
};

class ClientTest : public TestSupport::EngineTest {
protected:
    ClientTest();
    ~ClientTest() override;
    void TearDown() override;

    // Creates the settings object and, through it, the client.
    ZinnetsSDK::Zinnets& MakeClient(const ZinnetsSDK::ZinnetsConfig& config);
    ZinnetsSDK::Zinnets& Client() { return *ZinnetsSDK::Zinnets::Instance; }
    // A new process on the same data folder (and a new client with the last settings); optionally
    // with other HTTP settings (short timeouts).
    void RestartProcess(std::optional<Engine::Http::Settings> http = std::nullopt);

    // Steps frames, waiting briefly for the network between them, until `done` holds.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 6000);
    void StepFrames(int frames);

    // Stores credentials as an earlier run would have.
    void StoreRefreshToken(const std::string& token);
    void StoreGuest(const std::string& token, const std::string& firebaseToken);

    std::unique_ptr<Engine::Web::ScriptedWebViews> views = std::make_unique<Engine::Web::ScriptedWebViews>();
    std::vector<std::string> browserOpened;
    Engine::LogCapture log;

private:
    void NoteSessionCredentials();
    ZinnetsSDK::ZinnetsConfig config_;
    Engine::Http::Settings http_;
};

// The client talks to the local wallet service through a recording proxy (a FaultServer that
// forwards every request), so tests see each request the client sent, in order.
class EmulatorTest : public ClientTest {
protected:
    EmulatorTest();
    ~EmulatorTest() override;

    Calvora::Services::WalletEmulator& Wallet() { return *wallet_; }
    Calvora::Services::WalletEmulatorSettings& Settings() { return settings_; }
    // Starts the service with the current Settings() and makes a client pointed at its proxy.
    void StartWallet();
    // "METHOD /path" of every request the client sent since the last ClearRequests().
    std::vector<std::string> Sent() const;
    std::vector<TestSupport::ReceivedRequest> SentRequests() const { return proxy_.Requests(); }
    void ClearRequests() { proxy_.ClearRequests(); }
    std::string BaseUrl() const { return proxy_.BaseUrl(); }

    // The user on the page the last opened view shows: fetches it, follows the link showing
    // `linkText` (or presses the form button showing it, with the e-mail and password below typed
    // in), then each redirect, and tells the view of every address it starts to load, as a browser
    // would. Returns the final deep link, or "" when there was none.
    std::string PlayPage(const std::string& linkText);
    // The same on the page view `view` shows.
    std::string PlayPage(std::size_t view, const std::string& linkText);
    std::string pageEmail = "player@trundlo.local";
    std::string pagePassword = "correct horse battery";
    // Fetches a page of the service (path and query) and returns its body; with a form body, POSTs it.
    std::string FetchPage(const std::string& url, int* status = nullptr, std::string* location = nullptr,
                          const std::string* formBody = nullptr);

private:
    // A proxied address as the service's own.
    std::string ToWallet(const std::string& url) const;
    TestSupport::FaultServer proxy_;
    TestSupport::TempDir walletData_;
    Calvora::Services::WalletEmulatorSettings settings_;
    std::unique_ptr<Calvora::Services::WalletEmulator> wallet_;
};

}  // namespace WalletClientTest
