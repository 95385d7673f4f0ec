#pragma once
// A wallet emulator on loopback with its ledger in a fresh temp folder, an HTTP client aimed at it,
// and the page walks a user would make (authorize, sign up, confirm a payment).
#include "runtime/webview/html_page.h"
#include "services/wallet_emulator/wallet_emulator.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace WalletTest {

using nlohmann::json;

inline constexpr const char* kClientId = "trundlo-test-app";
inline constexpr const char* kClientSecret = "test-client-secret-0123456789";
inline constexpr const char* kServerToken = "test-server-token-abcdef";
inline constexpr const char* kGameAccount = "0x00000000000000000000000000000000000000aa";
inline constexpr const char* kPackage = "com.calvora.trundlo";
inline constexpr const char* kScheme = "com.calvora.trundlo://";
inline constexpr const char* kPlayerEmail = "player@trundlo.local";
inline constexpr const char* kPassword = "correct horse battery";

struct Reply {
    int status = 0;  // 0 when the request itself failed
    std::string body;
    std::string location;
    std::string contentType;
    json Json() const;  // the body parsed, or discarded
};

// The query of a deep link, split the way the client does it.
std::map<std::string, std::string> DeepLinkQuery(const std::string& location);

class WalletFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings the next StartWallet uses; tests may change them first.
    Calvora::Services::WalletEmulatorSettings settings;
    std::filesystem::path folder;
    // Seconds since the epoch; the emulator's clock while a test runs.
    std::shared_ptr<std::atomic<std::int64_t>> now =
        std::make_shared<std::atomic<std::int64_t>>(1'700'000'000);

    void StartWallet();
    void StopWallet();
    Calvora::Services::WalletEmulator& Wallet() { return *wallet_; }

    Reply Get(const std::string& path, const std::string& authorization = "");
    Reply Post(const std::string& path, const std::string& body, const std::string& authorization = "");
    Reply PostJson(const std::string& path, const json& body, const std::string& authorization = "") {
        return Post(path, body.dump(), authorization);
    }
    static std::string Bearer(const std::string& token) { return "Bearer " + token; }

    // The href of the first link on a page whose target starts with `prefix`, entities decoded.
    static std::optional<std::string> FindLink(const std::string& html, const std::string& prefix);
    // The first form of a page whose action's path starts with `prefix`, read as the web view reads it.
    std::optional<Engine::Web::PageForm> FindForm(const std::string& html, const std::string& prefix) const;
    // Submits a form as a browser does (GET query or POST body), with `values` typed into its fields
    // by name (a name the form lacks is added, as a hand-made request would).
    Reply Submit(Engine::Web::PageForm form, const std::map<std::string, std::string>& values = {});

    std::string AuthorizePagePath() const;
    // Signs in on the authorization page (a new e-mail makes the account) and returns the code.
    std::string AuthorizeAndGetCode(const std::string& email = kPlayerEmail,
                                    const std::string& password = kPassword);
    json ExchangeCode(const std::string& code);
    // A registered user's {"access_token", "refresh_token"}.
    json LoginRegisteredUser(const std::string& email = kPlayerEmail,
                             const std::string& password = kPassword);
    json NewGuest();

    // The first account of the user behind a bearer token.
    std::string FirstAddress(const std::string& token);
    std::int64_t BalanceOf(const std::string& address);
    std::string UserIdOf(const std::string& token);

    json CreateRequest(const std::string& token, std::int64_t tokens, const std::string& description = "");
    std::string RequestPagePath(const std::string& requestId, const std::string& firebaseToken = "") const;

private:
    std::unique_ptr<Calvora::Services::WalletEmulator> wallet_;
    std::unique_ptr<httplib::Client> client_;
};

// The same, with the wallet already running on the default settings.
class RunningWallet : public WalletFixture {
protected:
    void SetUp() override {
        WalletFixture::SetUp();
        StartWallet();
    }
};

}  // namespace WalletTest
