#pragma once
// The wallet emulator's ledger on SQLite: users, accounts and balances, tokens, codes, transfer
// requests, transactions and rewards. One connection behind one mutex; every operation that moves
// money runs in one SQL transaction, and CHECK constraints keep balances from going negative.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/sql/database.h"

namespace Calvora::Services::WalletDetail {

// What a page view and an abandoned payment may leave behind: consents live kConsentLifetime
// seconds and a purpose keeps at most kMostConsents of them (the oldest go); a pending request lives
// kRequestLifetime seconds and a user keeps at most kMostPendingRequests (the oldest go).
inline constexpr std::int64_t kConsentLifetime = 600;
inline constexpr int kMostConsents = 20;
inline constexpr std::int64_t kRequestLifetime = 3600;
inline constexpr int kMostPendingRequests = 20;

struct UserRow {
    std::string id;
    std::string displayName;
    std::string email;
    bool emailVerified = false;
    bool isGuest = false;
    std::int64_t created = 0;
};

struct AccountRow {
    std::string id;
    std::string address;
    std::string userId;  // empty for an app's own account
    std::int64_t zinnets = 0;
    std::int64_t ethers = 0;
    std::int64_t created = 0;
};

struct RequestRow {
    std::string id;
    std::string userId;
    std::string clientId;
    std::string payeeAddress;
    std::int64_t tokens = 0;
    std::string description;
    std::string status;  // "pending", "approved", "declined"
    std::string txHash;
    std::int64_t created = 0;
};

struct TransactionRow {
    std::string hash;
    std::string kind;  // "grant", "transfer", "award"
    std::string fromAddress;
    std::string toAddress;
    std::int64_t amount = 0;
    std::string idempotencyKey;  // of a keyed award or transfer
    std::int64_t created = 0;
};

struct NewGuest {
    UserRow user;
    std::string guestToken;
    std::string firebaseToken;
};

enum class LedgerError {
    None,
    UnknownAccount,
    UnknownUser,
    UnknownRequest,
    NotPending,
    InsufficientBalance,
    BalanceLimit,
    AccountNotOwned,
    EmailTaken,
    // An idempotency key already used for a different payment.
    KeyReused,
};

struct PaymentOutcome {
    LedgerError error = LedgerError::None;
    std::string txHash;
    // The payment was made before under the same idempotency key; nothing moved this time.
    bool repeated = false;
    RequestRow request;  // the request as it stands afterwards (request operations only)
};

class Ledger {
public:
    // Throws std::runtime_error when the file cannot be opened or its schema not created.
    explicit Ledger(const std::filesystem::path& file);
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    // Creates the app's own account with its starting balance once; a later start leaves it alone.
    void EnsureAppAccount(const std::string& address, const std::string& clientId,
                          std::int64_t startingBalance, std::int64_t now);

    NewGuest CreateGuest(std::int64_t grant, std::int64_t now);
    // The local user with this e-mail, created (with the grant, without a password) on first use.
    UserRow FindOrCreateLocalUser(const std::string& email, const std::string& displayName,
                                  std::int64_t grant, std::int64_t now);
    // A new registered user with its password record (see wallet_password.h) and the grant.
    // EmailTaken if a user holds the e-mail.
    LedgerError CreateLocalUser(const std::string& email, const std::string& displayName,
                                const std::string& passwordRecord, std::int64_t grant, std::int64_t now,
                                UserRow* user);
    // The registered (not guest) user with this e-mail.
    std::optional<UserRow> RegisteredUserByEmail(const std::string& email);
    // The stored password record of a user; empty when it has none.
    std::string PasswordRecordOf(const std::string& userId);
    // Turns a guest into a registered user with a password: ends both guest tokens. EmailTaken if
    // another user holds the e-mail; UnknownUser if the token is no live guest token.
    LedgerError UpgradeGuest(const std::string& guestToken, const std::string& displayName,
                             const std::string& email, const std::string& passwordRecord,
                             std::string* userId);

    std::optional<UserRow> UserById(const std::string& id);
    std::optional<UserRow> UserByGuestToken(const std::string& token);
    std::optional<UserRow> UserByAccessToken(const std::string& token, std::int64_t now);
    bool FirebaseTokenMatches(const std::string& userId, const std::string& token);

    std::string IssueAuthorizationCode(const std::string& userId, const std::string& clientId,
                                       std::int64_t expiresAt);
    // Marks the code used in the same step; returns its user only for a live code of this client.
    std::optional<std::string> RedeemAuthorizationCode(const std::string& code, const std::string& clientId,
                                                       std::int64_t now);
    std::string IssueRefreshToken(const std::string& userId, const std::string& clientId, std::int64_t now);
    std::optional<std::string> UserOfRefreshToken(const std::string& token, const std::string& clientId);
    std::string IssueAccessToken(const std::string& userId, const std::string& clientId,
                                 std::int64_t expiresAt, std::int64_t now);

    // One-use nonce that a page puts into its approve (and decline) link, so that a state-changing link
    // works only after the page was shown. `purpose` names what it may approve.
    // Expired consents and pending requests are purged first; see kMostConsents.
    std::string IssueConsent(const std::string& purpose, std::int64_t now);
    bool RedeemConsent(const std::string& nonce, const std::string& purpose, std::int64_t now);

    std::vector<AccountRow> AccountsOfUser(const std::string& userId);
    // For local tooling: every account, and every transaction in the order made.
    std::vector<AccountRow> AllAccounts();
    std::vector<TransactionRow> Transactions();
    std::optional<AccountRow> AccountByAddress(const std::string& address);
    std::int64_t PendingRewards(const std::string& accountId);
    bool AddReward(const std::string& address, std::int64_t amount, std::int64_t now);

    // Purges what has expired and keeps the user within kMostPendingRequests. With an idempotency key,
    // a request made before under it is answered again (KeyReused when it was for another user or
    // amount), so a caller that lost the answer cannot pay twice.
    std::optional<RequestRow> CreateRequest(const std::string& userId, const std::string& clientId,
                                            const std::string& payeeAddress, std::int64_t tokens,
                                            const std::string& description, std::int64_t now,
                                            const std::string& idempotencyKey, LedgerError* error);
    std::optional<RequestRow> RequestById(const std::string& id);
    // Pays a pending request from payerAddress (empty: the user's first account) to its payee. An
    // expired request is purged first, and so unknown. A request approved before and made under
    // `idempotencyKey` answers its first transaction again.
    PaymentOutcome ApproveRequest(const std::string& requestId, const std::string& payerAddress,
                                  std::int64_t now, const std::string& idempotencyKey = "");
    PaymentOutcome DeclineRequest(const std::string& requestId, std::int64_t now);
    // Pays `amount` from an account to the first account of a user. With an idempotency key the
    // payment is made once: a repeat answers the first transaction (KeyReused for other terms).
    PaymentOutcome PayUser(const std::string& fromAddress, const std::string& userId, std::int64_t amount,
                           std::int64_t now, const std::string& idempotencyKey = "");

private:
    // Adds what later versions store to a ledger made by an earlier one.
    void Migrate();
    void PurgeStaleLocked(std::int64_t now);
    void ForgetPurgedKeysLocked();
    std::string CreateUserLocked(const std::string& displayName, const std::string& email, bool verified,
                                 bool guest, const std::string& guestTokenHash,
                                 const std::string& firebaseTokenHash, std::int64_t grant, std::int64_t now);
    std::optional<UserRow> UserWhere(const char* sql, const std::string& value,
                                     std::optional<std::int64_t> now);
    std::optional<AccountRow> AccountWhere(const char* sql, const std::string& value);
    std::optional<RequestRow> RequestLocked(const std::string& id);
    // Moves money between two accounts and records the transaction; the caller holds a transaction.
    PaymentOutcome MoveLocked(const AccountRow& from, const AccountRow& to, std::int64_t amount,
                              const char* kind, const std::string& requestId, std::int64_t now);

    std::mutex mutex_;
    Engine::Sql::Database db_;
};

}  // namespace Calvora::Services::WalletDetail
