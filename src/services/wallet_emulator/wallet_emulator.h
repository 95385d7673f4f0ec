#pragma once
// A local stand-in for the Zinnets wallet: its REST API and its web pages on one loopback HTTP
// server, with the ledger in SQLite. The game plays offline against it and the wallet client's tests
// talk to it for real.
//
// URL layout (BaseUrl() = "http://127.0.0.1:PORT" is the web site, ApiUrl() = BaseUrl() + "/v1"):
//
//   API (JSON in and out; every error reply is {"message": "..."}; success is 200):
//     POST /v1/oauth/token               {"grant_type": "authorization_code", "code"} or
//                                        {"grant_type": "refresh_token", "refresh_token"}, both with
//                                        "client_id" and "client_secret"
//                                        -> {"access_token", "refresh_token" (code grant only),
//                                            "token_type": "Bearer"}
//     POST /v1/new-guest                 "Authorization: Bearer <server token>", body {}
//                                        -> {"access_token": guest token, "firebase_token", "userId"}
//     GET  /v1/me                        bearer access token or guest token
//                                        -> {"userId", "displayName", "email", "emailVerified"}
//     GET  /v1/accounts                  bearer -> [{"id", "address", "created", "userId"}]
//     GET  /v1/accounts/{addr}/balance   no token -> {"zinnets", "formattedZinnets", "ethers",
//                                                     "formattedEthers"}
//     GET  /v1/accounts/{addr}/rewards   no token -> {"rewardAmount", "rewardAmountFormatted"}
//     POST /v1/requests                  bearer; {"tokens", "description"?, "app_id"}
//                                        -> {"id", "tokens", "appId", "appAddress", "embedCode",
//                                            "description", "type", "endpoint", "userId", "created"}
//     POST /v1/requests/{id}/autoApprove "Bearer <server token>"; {"clientId", "userId", "address"}
//                                        -> {"txId"}
//     POST /v1/accounts/{addr}/transfer  "Authorization: <server token>" (bare; "Bearer " accepted);
//                                        {"amount", "user"} -> {"txId", "from", "to"}
//   The client reads the token, guest and auto-approval replies as string maps, so they hold strings
//   only.
//   The three paying calls (requests, autoApprove, transfer) take an optional "Idempotency-Key"
//   header (at most 200 bytes): a call repeated under a key answers the first call's result and
//   moves nothing more; the same key for another user or amount is a 409.
//
//   Pages (plain HTML without scripts; what needs a password is a POST form, declining and
//   cancelling are GET links; each choice ends in a 302 to the scheme):
//     /oauth/authorize?response_type=code&client_id=&redirect_uri=&inline=
//         POST /oauth/authorize/approve (email, password, name for a new account)
//                                        -> <scheme>?code=C
//         decline -> <scheme>?error=access_denied
//     /guest?token=&redirect_uri=&inline=&response_type=code&client_id=
//         POST /guest/signup (name, email, password) -> <scheme>?code=C
//         cancel  -> <scheme>?error=access_denied
//     /requests/{id}?inline=&redirect_uri=[&firebase_token=]
//         POST .../approve (the account's password; a guest's firebase token)
//                                        -> <scheme>?requestId=R&txId=T
//         decline -> <scheme>?requestId=R&error=Declined%20by%20user
//         cancel  -> <scheme>?cancel=true       (a decided request's page links back with its outcome)
//     /access-token?app_id=&app_key=     developer page: shows a refresh token of the local player.
//   <scheme> is packageIdentifier + "://" in lower case, as browsers report schemes.
//
// Server-side choices the client leaves open:
// - Bad or missing client id or secret, an unknown, used or expired code, an unknown refresh token, a
//   missing or wrong bearer or server token: 401. Missing or malformed fields and unsupported grants:
//   400. The client drops its refresh token only on 401, so a dead refresh token must answer 401.
// - Balance and rewards are public reads by address, as on a block explorer; the client sends no
//   token for them. Unknown address: 404; malformed: 400.
// - "/me" carries no "accounts"; "/accounts" lists them. Each user owns exactly one account.
// - Amounts are whole JSON numbers from 1 to 2^31-1 (the client's int); anything else is a 400.
// - Tokens, codes, request ids and transaction ids are random hex (some with a short prefix), so they
//   survive the client's deep-link parser. Only their SHA-256 is stored.
// - Access tokens live `accessTokenLifetime`; codes `authorizationCodeLifetime` and work once; refresh
//   and guest tokens do not expire. A guest sign-up ends both guest tokens and keeps user and balance.
// - Every new wallet user (a guest, or a local user on first sign-in) is credited `guestGrant`,
//   minted by the wallet. Transfers pay the registered app's own account; awards are paid from it.
// - Approve and decline carry a one-use nonce of the page that showed them, so they work only after
//   the page was seen; a page view keeps at most a few live nonces per purpose, for 10 minutes. A
//   failed approval (insufficient balance) leaves the request pending; approve or decline of a
//   request already decided redirects with its final outcome. Cancel changes nothing. A pending
//   request lives an hour and a user keeps at most 20 (the oldest go).
// - Signing in takes the account's e-mail and password; a new e-mail makes an account with that
//   password. A guest chooses its password when it signs up. Passwords are stored only as a salted
//   PBKDF2 hash. A payment page approves only with the payer's credential: the guest's firebase
//   token (its page opens only with it, else 403) or the registered user's password. Accounts made
//   without a password (the developer page's local player, older ledgers) cannot sign in on a page.
// - redirect_uri must be the registered scheme (compared without case); otherwise the page shows an
//   error and redirects nowhere.
// - Auto-approval is a privilege of the app (`allowAutoApproval`); refused: 403, as is a clientId that
//   is not the app's. Unknown request: 404. Over the payer's balance, or a mismatch of user, address
//   or state: 400 with a message ("Insufficient balance", "Request is not pending", ...).
// - One request per connection: no idle keep-alive connection can hold up Stop. A client silent for
//   a second while sending its request is dropped; 64 workers serve connections, so slow senders
//   cannot hold them all.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Calvora::Services {

struct WalletEmulatorSettings {
    // Holds wallet.db (0600); created with mode 0700 when missing.
    std::filesystem::path dataFolder;
    std::string host = "127.0.0.1";
    int port = 0;  // 0 = any free port

    // The one registered app.
    std::string clientId;
    std::string clientSecret;
    std::string serverApiToken;
    std::string appName = "Trundlo";
    // The app's own funded account: created with the starting balance on first start only.
    std::string gameAccountAddress;
    std::int64_t gameAccountStartingBalance = 1'000'000;
    // The deep-link scheme is packageIdentifier + "://".
    std::string packageIdentifier = "com.calvora.trundlo";
    bool allowAutoApproval = true;

    std::int64_t guestGrant = 500;
    std::chrono::seconds accessTokenLifetime{3600};
    std::chrono::seconds authorizationCodeLifetime{300};

    // Unix seconds; empty means the system clock. Tests pass their own to expire tokens.
    std::function<std::int64_t()> clock;
    // Diagnostics (failed requests, storage errors); never given a secret. Empty = silent.
    std::function<void(std::string_view)> log;
};

class WalletEmulator {
public:
    explicit WalletEmulator(WalletEmulatorSettings settings);
    ~WalletEmulator();
    WalletEmulator(const WalletEmulator&) = delete;
    WalletEmulator& operator=(const WalletEmulator&) = delete;

    // Opens the ledger, binds and serves on a background thread. False (see LastError) when the
    // settings are incomplete, the ledger cannot be opened or the port cannot be bound.
    bool Start();
    // Idempotent; waits for the serving thread and closes the ledger.
    void Stop();
    bool IsRunning() const;

    int Port() const;
    std::string BaseUrl() const;
    std::string ApiUrl() const;
    std::string UrlScheme() const;
    const std::string& LastError() const;
    const WalletEmulatorSettings& Settings() const;

    // Local tooling: books a pending reward for an account. False if the address is unknown or the
    // service is not running.
    bool AddReward(const std::string& address, std::int64_t amount);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Calvora::Services
