/*
 * Stores wallet users, accounts, tokens, payment requests and balances in one SQLite database
 * behind a single connection. Callers enter through methods that take mutex_ and, where several
 * statements must land together, open a transaction; helpers ending in Locked, and AccountWhere,
 * expect the mutex to be held already. Tokens are handed out in plain form once and looked up
 * later by their hash. Money moves through MoveLocked, which leaves the commit to its caller, so a
 * payment and the record that explains it land together. Idempotency keys let a caller repeat a
 * request or award without paying twice.
 */
#include "services/wallet_emulator/wallet_ledger.h"

#include "services/wallet_emulator/wallet_security.h"

#include <chrono>
#include <limits>
#include <stdexcept>

namespace Calvora::Services::WalletDetail {
namespace Sql = Engine::Sql;

namespace {

// Runs at each start, so each statement has to be harmless on a database that is already filled.
// IF NOT EXISTS also means that editing a table here does not change one that exists; a new column
// needs a step in Migrate too. The CHECK clauses are a second guard behind the code: a balance
// cannot go below zero, and a transaction of zero tokens is refused.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users (
    id TEXT PRIMARY KEY,
    display_name TEXT NOT NULL,
    email TEXT UNIQUE,
    email_verified INTEGER NOT NULL DEFAULT 0,
    is_guest INTEGER NOT NULL DEFAULT 0,
    guest_token_hash TEXT UNIQUE,
    firebase_token_hash TEXT UNIQUE,
    created INTEGER NOT NULL,
    password_hash TEXT);
CREATE TABLE IF NOT EXISTS accounts (
    id TEXT PRIMARY KEY,
    address TEXT NOT NULL UNIQUE,
    user_id TEXT REFERENCES users(id),
    app_client_id TEXT,
    zinnets INTEGER NOT NULL DEFAULT 0 CHECK (zinnets >= 0),
    ethers INTEGER NOT NULL DEFAULT 0 CHECK (ethers >= 0),
    created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS accounts_by_user ON accounts(user_id);
CREATE TABLE IF NOT EXISTS refresh_tokens (
    token_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id),
    client_id TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS access_tokens (
    token_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id),
    client_id TEXT NOT NULL,
    expires_at INTEGER NOT NULL,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS authorization_codes (
    code_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id),
    client_id TEXT NOT NULL,
    expires_at INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS consents (
    nonce_hash TEXT PRIMARY KEY,
    purpose TEXT NOT NULL,
    expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS transfer_requests (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id),
    client_id TEXT NOT NULL,
    payee_address TEXT NOT NULL,
    tokens INTEGER NOT NULL CHECK (tokens > 0),
    description TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL CHECK (status IN ('pending', 'approved', 'declined')),
    tx_hash TEXT,
    created INTEGER NOT NULL,
    decided INTEGER);
CREATE TABLE IF NOT EXISTS transactions (
    hash TEXT PRIMARY KEY,
    kind TEXT NOT NULL CHECK (kind IN ('grant', 'transfer', 'award')),
    from_address TEXT,
    to_address TEXT NOT NULL,
    amount INTEGER NOT NULL CHECK (amount > 0),
    request_id TEXT,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS rewards (
    id INTEGER PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts(id),
    amount INTEGER NOT NULL CHECK (amount > 0),
    created INTEGER NOT NULL,
    claimed INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS keyed_awards (
    idempotency_key TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id),
    amount INTEGER NOT NULL,
    tx_hash TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS keyed_requests (
    idempotency_key TEXT PRIMARY KEY,
    request_id TEXT NOT NULL);
INSERT OR IGNORE INTO meta (key, value) VALUES ('schema', '1');
)sql";

// Lays out 32 random hex digits in groups of 8-4-4-4-12. Index 12 opens the third group, which
// holds the version, and index 16 opens the fourth, which holds the variant.
std::string Uuid() {
    std::string hex = RandomHex(16);
    hex[12] = '4';  // version 4
    // The variant digit must be 8, 9, a or b. The remainder is taken from the character code, not
    // the digit's value: '7' is code 55, 55 % 4 is 3, so it becomes 'b'.
    hex[16] = "89ab"[hex[16] % 4];
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20);
}

// Lookups such as AccountByAddress lower-case their input before comparing, so an address has to
// be stored in lower case to be found.
std::string NewAddress() {
    return "0x" + RandomHex(20);
}
std::string NewTxHash() {
    return "0x" + RandomHex(32);
}
// The prefix is part of the token and is hashed with it, so a token presented without its prefix
// matches nothing.
std::string NewToken(const char* prefix) {
    return std::string(prefix) + RandomHex(32);
}

}  // namespace

Ledger::Ledger(const std::filesystem::path& file) : db_(Engine::Sql::Database::OpenPrivateFile(file)) {
    // Set before the first statement, so that even the schema setup waits up to five seconds for a
    // lock held by another connection instead of failing at once.
    db_.SetBusyTimeout(std::chrono::milliseconds(5000));
    db_.Exec("PRAGMA foreign_keys = ON");
    {
        // One transaction, so a first start waits for one disk flush rather than one per table.
        Sql::Transaction schema(db_);
        db_.Exec(kSchema);
        schema.Commit();
    }
    // Has to follow the schema commit, because ALTER TABLE needs the users table to exist.
    Migrate();
}

Ledger::~Ledger() = default;

// Brings an existing users table up to the current schema. On a database just created from kSchema
// the column is already there and nothing happens.
void Ledger::Migrate() {
    Sql::Statement columns =
        db_.Prepare("SELECT 1 FROM pragma_table_info('users') WHERE name = 'password_hash'");
    // SQLite has no IF NOT EXISTS for adding a column and fails on a duplicate, hence the check
    // first. Existing rows get NULL, which means no password has been set.
    if (!columns.Step()) db_.Exec("ALTER TABLE users ADD COLUMN password_hash TEXT");
}

// Expects mutex_ held and a transaction open in the caller; if the caller returns before its
// Commit, these deletions are not kept. Approved and declined requests stay whatever their age.
void Ledger::PurgeStaleLocked(std::int64_t now) {
    Sql::Statement consents = db_.Prepare("DELETE FROM consents WHERE expires_at <= ?");
    consents.Bind(1, now).Run();
    Sql::Statement requests =
        db_.Prepare("DELETE FROM transfer_requests WHERE status = 'pending' AND created <= ?");
    // A request created at time T is dropped once now reaches T + kRequestLifetime, the boundary
    // included.
    requests.Bind(1, now - kRequestLifetime).Run();
    // Comes after the request deletion because it finds dead keys by looking for requests that no
    // longer exist.
    ForgetPurgedKeysLocked();
}

// Must run after any deletion from transfer_requests. Keys of approved and declined requests
// survive, since only pending ones are deleted, and ApproveRequest relies on that to recognise a
// repeated call.
void Ledger::ForgetPurgedKeysLocked() {
    // A purged request was never paid: its key may make a new one.
    db_.Exec("DELETE FROM keyed_requests WHERE request_id NOT IN (SELECT id FROM transfer_requests)");
}

// Can be called again for the same address: startingBalance counts only when the account is
// created, so a restart does not top up or reset the balance. The address is stored as given and
// should already be in lower case.
void Ledger::EnsureAppAccount(const std::string& address, const std::string& clientId,
                              std::int64_t startingBalance, std::int64_t now) {
    std::lock_guard lock(mutex_);
    Sql::Transaction tx(db_);
    Sql::Statement find = db_.Prepare("SELECT id FROM accounts WHERE address = ?");
    find.Bind(1, address);
    if (find.Step()) {
        // The user_id IS NULL test keeps a user's account from being assigned to an app. In that
        // case the update touches no row and the call still ends normally.
        Sql::Statement own =
            db_.Prepare("UPDATE accounts SET app_client_id = ? WHERE address = ? AND user_id IS NULL");
        own.Bind(1, clientId).Bind(2, address).Run();
        tx.Commit();
        return;
    }
    Sql::Statement insert = db_.Prepare(
        "INSERT INTO accounts (id, address, user_id, app_client_id, zinnets, ethers, created) "
        "VALUES (?, ?, NULL, ?, ?, 0, ?)");
    insert.Bind(1, Uuid()).Bind(2, address).Bind(3, clientId).Bind(4, startingBalance).Bind(5, now).Run();
    // A balance of zero gets no record, because transactions.amount must be above zero. A NULL
    // from_address marks tokens that came from no account, and recording the grant lets a balance
    // be accounted for from the transactions alone.
    if (startingBalance > 0) {
        Sql::Statement record = db_.Prepare(
            "INSERT INTO transactions (hash, kind, from_address, to_address, amount, request_id, "
            "created) VALUES (?, 'grant', NULL, ?, ?, NULL, ?)");
        record.Bind(1, NewTxHash()).Bind(2, address).Bind(3, startingBalance).Bind(4, now).Run();
    }
    tx.Commit();
}

// Creates the user together with a first account that holds the grant. The caller must hold mutex_
// and commit its own transaction, which lets CreateLocalUser add a password before anything
// becomes permanent. No password is written here.
std::string Ledger::CreateUserLocked(const std::string& displayName, const std::string& email, bool verified,
                                     bool guest, const std::string& guestTokenHash,
                                     const std::string& firebaseTokenHash, std::int64_t grant,
                                     std::int64_t now) {
    std::string userId = Uuid();
    Sql::Statement user = db_.Prepare(
        "INSERT INTO users (id, display_name, email, email_verified, is_guest, guest_token_hash, "
        "firebase_token_hash, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // Email and both token hashes are UNIQUE but may be missing. SQLite allows many NULLs in a
    // UNIQUE column but just one empty string, so a second guest without an email would fail if
    // empty text were stored.
    user.Bind(1, userId)
        .Bind(2, displayName)
        .BindOrNull(3, email)
        .Bind(4, std::int64_t{verified})
        .Bind(5, std::int64_t{guest})
        .BindOrNull(6, guestTokenHash)
        .BindOrNull(7, firebaseTokenHash)
        .Bind(8, now)
        .Run();
    const std::string address = NewAddress();
    Sql::Statement account = db_.Prepare(
        "INSERT INTO accounts (id, address, user_id, app_client_id, zinnets, ethers, created) "
        "VALUES (?, ?, ?, NULL, ?, 0, ?)");
    // Must follow the user insert, since accounts.user_id refers to users(id) and foreign keys are
    // enforced.
    account.Bind(1, Uuid()).Bind(2, address).Bind(3, userId).Bind(4, grant).Bind(5, now).Run();
    if (grant > 0) {
        Sql::Statement record = db_.Prepare(
            "INSERT INTO transactions (hash, kind, from_address, to_address, amount, request_id, "
            "created) VALUES (?, 'grant', NULL, ?, ?, NULL, ?)");
        record.Bind(1, NewTxHash()).Bind(2, address).Bind(3, grant).Bind(4, now).Run();
    }
    return userId;
}

// The two tokens in the result are their only plain copies. The database receives hashes, so a
// token the caller loses cannot be read back.
NewGuest Ledger::CreateGuest(std::int64_t grant, std::int64_t now) {
    NewGuest guest;
    guest.guestToken = NewToken("zgt_");
    guest.firebaseToken = NewToken("zft_");
    std::lock_guard lock(mutex_);
    Sql::Transaction tx(db_);
    const std::string id = CreateUserLocked("Guest", "", false, true, Sha256Hex(guest.guestToken),
                                            Sha256Hex(guest.firebaseToken), grant, now);
    tx.Commit();
    guest.user = {.id = id, .displayName = "Guest", .email = {}, .isGuest = true, .created = now};
    return guest;
}

// The display name and grant apply only when the user is created; an existing user keeps the
// stored name and balance. Search and insert share one lock and transaction, so two threads asking
// for the same email cannot both create it.
UserRow Ledger::FindOrCreateLocalUser(const std::string& email, const std::string& displayName,
                                      std::int64_t grant, std::int64_t now) {
    {
        std::lock_guard lock(mutex_);
        Sql::Transaction tx(db_);
        Sql::Statement find = db_.Prepare("SELECT id FROM users WHERE email = ?");
        find.Bind(1, email);
        if (!find.Step()) {
            CreateUserLocked(displayName, email, true, false, "", "", grant, now);
        }
        tx.Commit();
    }
    // UserWhere takes mutex_ itself, so the block above has to end and release it first. Reading
    // the row back gives found and newly created users the same path, with the stored values.
    auto user = UserWhere(
        "SELECT id, display_name, email, email_verified, is_guest, created FROM users "
        "WHERE email = ?",
        email, std::nullopt);
    if (!user) throw std::runtime_error("local user vanished");
    return *user;
}

// Refuses an email that is already in use, where FindOrCreateLocalUser would return its owner. The
// password record is stored exactly as passed in, so any hashing has to be done before the call.
LedgerError Ledger::CreateLocalUser(const std::string& email, const std::string& displayName,
                                    const std::string& passwordRecord, std::int64_t grant, std::int64_t now,
                                    UserRow* user) {
    std::lock_guard lock(mutex_);
    Sql::Transaction tx(db_);
    Sql::Statement taken = db_.Prepare("SELECT 1 FROM users WHERE email = ?");
    taken.Bind(1, email);
    if (taken.Step()) return LedgerError::EmailTaken;
    const std::string id = CreateUserLocked(displayName, email, true, false, "", "", grant, now);
    // CreateUserLocked leaves the password NULL. Setting it before the commit means no account
    // made here can exist without its password record.
    Sql::Statement password = db_.Prepare("UPDATE users SET password_hash = ? WHERE id = ?");
    password.Bind(1, passwordRecord).Bind(2, id).Run();
    tx.Commit();
    // Filled only after the commit, so on EmailTaken the caller's row is left untouched. A null
    // pointer means the caller does not need the row.
    if (user) {
        user->id = id;
        user->displayName = displayName;
        user->email = email;
        user->emailVerified = true;
        user->isGuest = false;
        user->created = now;
    }
    return LedgerError::None;
}

// The comparison is exact and case-sensitive, and no email is normalised in this class, so callers
// have to use one spelling for storing and looking up.
std::optional<UserRow> Ledger::RegisteredUserByEmail(const std::string& email) {
    return UserWhere(
        "SELECT id, display_name, email, email_verified, is_guest, created FROM users "
        "WHERE email = ? AND is_guest = 0",
        email, std::nullopt);
}

// An unknown id gives an empty string, not an error, so an empty result must not be taken for a
// stored record.
std::string Ledger::PasswordRecordOf(const std::string& userId) {
    std::lock_guard lock(mutex_);
    Sql::Statement find = db_.Prepare("SELECT password_hash FROM users WHERE id = ?");
    find.Bind(1, userId);
    return find.Step() ? find.Text(0) : std::string();
}

// Turns the guest row itself into a registered user. The id does not change, so accounts, balance,
// requests and issued refresh tokens stay attached without being moved.
LedgerError Ledger::UpgradeGuest(const std::string& guestToken, const std::string& displayName,
                                 const std::string& email, const std::string& passwordRecord,
                                 std::string* userId) {
    std::lock_guard lock(mutex_);
    Sql::Transaction tx(db_);
    Sql::Statement find = db_.Prepare("SELECT id FROM users WHERE guest_token_hash = ? AND is_guest = 1");
    find.Bind(1, Sha256Hex(guestToken));
    // An unknown token and a guest who has already been upgraded look the same here, because the
    // upgrade clears the token hash.
    if (!find.Step()) return LedgerError::UnknownUser;
    const std::string id = find.Text(0);
    // Leaves out the guest's own row, so only another user holding the email counts as a conflict.
    Sql::Statement taken = db_.Prepare("SELECT 1 FROM users WHERE email = ? AND id <> ?");
    taken.Bind(1, email).Bind(2, id);
    if (taken.Step()) return LedgerError::EmailTaken;
    Sql::Statement upgrade = db_.Prepare(
        "UPDATE users SET display_name = ?, email = ?, email_verified = 1, is_guest = 0, "
        "guest_token_hash = NULL, firebase_token_hash = NULL, password_hash = ? WHERE id = ?");
    upgrade.Bind(1, displayName).Bind(2, email).Bind(3, passwordRecord).Bind(4, id).Run();
    tx.Commit();
    if (userId) *userId = id;
    return LedgerError::None;
}

// Shared by the user lookups. The SQL must select id, display name, email, verified flag, guest
// flag and created time in that order, because the columns are read by position. It locks mutex_,
// so it must not be called while the lock is held.
std::optional<UserRow> Ledger::UserWhere(const char* sql, const std::string& value,
                                         std::optional<std::int64_t> now) {
    std::lock_guard lock(mutex_);
    Sql::Statement find = db_.Prepare(sql);
    find.Bind(1, value);
    // Only queries with a second placeholder pass a time; the others pass nullopt and bind just
    // the value.
    if (now) find.Bind(2, *now);
    if (!find.Step()) return std::nullopt;
    return UserRow{.id = find.Text(0),
                   .displayName = find.Text(1),
                   .email = find.Text(2),
                   .emailVerified = find.Int(3) != 0,
                   .isGuest = find.Int(4) != 0,
                   .created = find.Int(5)};
}

std::optional<UserRow> Ledger::UserById(const std::string& id) {
    return UserWhere(
        "SELECT id, display_name, email, email_verified, is_guest, created FROM users WHERE id = ?", id,
        std::nullopt);
}

std::optional<UserRow> Ledger::UserByGuestToken(const std::string& token) {
    return UserWhere(
        "SELECT id, display_name, email, email_verified, is_guest, created FROM users "
        "WHERE guest_token_hash = ? AND is_guest = 1",
        Sha256Hex(token), std::nullopt);
}

// A token counts as expired at its expiry time, not after it: with expires_at 1000 it works at 999
// and fails at 1000. IssueAccessToken purges by the same boundary.
std::optional<UserRow> Ledger::UserByAccessToken(const std::string& token, std::int64_t now) {
    return UserWhere(
        "SELECT u.id, u.display_name, u.email, u.email_verified, u.is_guest, u.created FROM access_tokens t "
        "JOIN users u ON u.id = t.user_id WHERE t.token_hash = ? AND t.expires_at > ?",
        Sha256Hex(token), now);
}

bool Ledger::FirebaseTokenMatches(const std::string& userId, const std::string& token) {
    std::lock_guard lock(mutex_);
    Sql::Statement find = db_.Prepare("SELECT firebase_token_hash FROM users WHERE id = ?");
    find.Bind(1, userId);
    if (!find.Step()) return false;
    const std::string stored = find.Text(0);
    // Registered users have no stored hash, either from the start or since their upgrade. The test
    // for empty makes the answer false for them before any comparison.
    return !stored.empty() && SecretsEqual(stored, Sha256Hex(token));
}

// expiresAt is a point in time, not a duration. The user must exist, or the foreign key rejects
// the insert. A single insert is atomic by itself, so no transaction is opened.
std::string Ledger::IssueAuthorizationCode(const std::string& userId, const std::string& clientId,
                                           std::int64_t expiresAt) {
    std::string code = NewToken("zac_");
    std::lock_guard lock(mutex_);
    Sql::Statement insert = db_.Prepare(
        "INSERT INTO authorization_codes (code_hash, user_id, client_id, expires_at, used) "
        "VALUES (?, ?, ?, ?, 0)");
    insert.Bind(1, Sha256Hex(code)).Bind(2, userId).Bind(3, clientId).Bind(4, expiresAt).Run();
    return code;
}

std::optional<std::string> Ledger::RedeemAuthorizationCode(const std::string& code,
                                                           const std::string& clientId, std::int64_t now) {
    std::lock_guard lock(mutex_);
    Sql::Transaction tx(db_);
    const std::string hash = Sha256Hex(code);
    Sql::Statement find = db_.Prepare(
        "SELECT user_id, client_id, expires_at, used FROM authorization_codes WHERE code_hash = ?");
    find.Bind(1, hash);
    if (!find.Step()) return std::nullopt;
    const std::string userId = find.Text(0);
    // Worked out before the update below, since that sets used to 1 for valid and refused codes
    // alike. The expiry must be later than now: a code that expires at 1000 is refused at 1000.
    const bool live = find.Text(1) == clientId && find.Int(2) > now && find.Int(3) == 0;
    // A presented code is spent even when refused, so a stolen code cannot be retried.
    Sql::Statement spend = db_.Prepare("UPDATE authorization_codes SET used = 1 WHERE code_hash = ?");
    spend.Bind(1, hash).Run();
    // Has to come before the test of live. Returning first would leave the update uncommitted and
    // the refused code usable.
    tx.Commit();
    if (!live) return std::nullopt;
    return userId;
}

std::string Ledger::IssueRefreshToken(const std::string& userId, const std::string& clientId,
                                      std::int64_t now) {
    std::string token = NewToken("zrt_");
    std::lock_guard lock(mutex_);
    Sql::Statement insert = db_.Prepare(
        "INSERT INTO refresh_tokens (token_hash, user_id, client_id, created) VALUES (?, ?, ?, ?)");
    insert.Bind(1, Sha256Hex(token)).Bind(2, userId).Bind(3, clientId).Bind(4, now).Run();
    return token;
}

// The token is not used up, so the same one can be presented again. A token that belongs to
// another client gives the same empty result as an unknown one.
std::optional<std::string> Ledger::UserOfRefreshToken(const std::string& token, const std::string& clientId) {
    std::lock_guard lock(mutex_);
    Sql::Statement find =
        db_.Prepare("SELECT user_id FROM refresh_tokens WHERE token_hash = ? AND client_id = ?");
    find.Bind(1, Sha256Hex(token)).Bind(2, clientId);
    if (!find.Step()) return std::nullopt;
    return find.Text(0);
}

std::string Ledger::IssueAccessToken(const std::string& userId, const std::string& clientId,
                                     std::int64_t expiresAt, std::int64_t now) {
    std::string token = NewToken("zat_");
    std::lock_guard lock(mutex_);
    Sql::Transaction tx(db_);
    // Clears expired tokens of all users on each issue, which keeps the table from growing without
    // end. Lookups already ignore expired rows, so this only saves space.
    Sql::Statement purge = db_.Prepare("DELETE FROM access_tokens WHERE expires_at <= ?");
    purge.Bind(1, now).Run();
    Sql::Statement insert = db_.Prepare(
        "INSERT INTO access_tokens (token_hash, user_id, client_id, expires_at, created) "
        "VALUES (?, ?, ?, ?, ?)");
    insert.Bind(1, Sha256Hex(token)).Bind(2, userId).Bind(3, clientId).Bind(4, expiresAt).Bind(5, now).Run();
    tx.Commit();
    return token;
}

// Issues a one-time nonce that RedeemConsent accepts for the same purpose until it expires.
// Purging, inserting and capping share one transaction.
std::string Ledger::IssueConsent(const std::string& purpose, std::int64_t now) {
    std::string nonce = RandomHex(16);
    std::lock_guard lock(mutex_);
    Sql::Transaction tx(db_);
    PurgeStaleLocked(now);
    Sql::Statement insert =
        db_.Prepare("INSERT INTO consents (nonce_hash, purpose, expires_at) VALUES (?, ?, ?)");
    insert.Bind(1, Sha256Hex(nonce)).Bind(2, purpose).Bind(3, now + kConsentLifetime).Run();
    // Runs after the insert so that the new nonce counts as the newest. With a limit of 3 and
    // rowids 4, 5, 6 and 7 for this purpose, row 4 is deleted; other purposes are not affected.
    Sql::Statement cap = db_.Prepare(
        "DELETE FROM consents WHERE purpose = ? AND rowid NOT IN "
        "(SELECT rowid FROM consents WHERE purpose = ? ORDER BY rowid DESC LIMIT ?)");
    cap.Bind(1, purpose).Bind(2, purpose).Bind(3, std::int64_t{kMostConsents}).Run();
    tx.Commit();
    return nonce;
}

// The delete both checks the nonce and uses it up, so a second call with the same nonce finds
// nothing. A wrong purpose deletes nothing and leaves the nonce valid.
bool Ledger::RedeemConsent(const std::string& nonce, const std::string& purpose, std::int64_t now) {
    std::lock_guard lock(mutex_);
    Sql::Transaction tx(db_);
    Sql::Statement purge = db_.Prepare("DELETE FROM consents WHERE expires_at <= ?");
    purge.Bind(1, now).Run();
    Sql::Statement take =
        db_.Prepare("DELETE FROM consents WHERE nonce_hash = ? AND purpose = ? AND expires_at > ?");
    take.Bind(1, Sha256Hex(nonce)).Bind(2, purpose).Bind(3, now).Run();
    // Changes() reports on the latest write, so no other statement may be put between the delete
    // and this line.
    const bool found = db_.Changes() == 1;
    tx.Commit();
    return found;
}

// Takes no lock, unlike UserWhere, so that payment methods can call it in the middle of a
// transaction; the caller must hold mutex_. The SQL must select the six columns in the order they
// are read here.
std::optional<AccountRow> Ledger::AccountWhere(const char* sql, const std::string& value) {
    Sql::Statement find = db_.Prepare(sql);
    find.Bind(1, value);
    if (!find.Step()) return std::nullopt;
    return AccountRow{.id = find.Text(0),
                      .address = find.Text(1),
                      .userId = find.Text(2),
                      .zinnets = find.Int(3),
                      .ethers = find.Int(4),
                      .created = find.Int(5)};
}

// Oldest account first, with rowid settling equal times. The first row is therefore the account
// that ApproveRequest uses by default and PayUser credits.
std::vector<AccountRow> Ledger::AccountsOfUser(const std::string& userId) {
    std::lock_guard lock(mutex_);
    Sql::Statement find = db_.Prepare(
        "SELECT id, address, user_id, zinnets, ethers, created FROM accounts WHERE user_id = ? "
        "ORDER BY created, rowid");
    find.Bind(1, userId);
    std::vector<AccountRow> rows;
    while (find.Step()) {
        rows.push_back({.id = find.Text(0),
                        .address = find.Text(1),
                        .userId = find.Text(2),
                        .zinnets = find.Int(3),
                        .ethers = find.Int(4),
                        .created = find.Int(5)});
    }
    return rows;
}

std::optional<AccountRow> Ledger::AccountByAddress(const std::string& address) {
    std::lock_guard lock(mutex_);
    return AccountWhere(
        "SELECT id, address, user_id, zinnets, ethers, created FROM accounts WHERE address = ?",
        LowerAscii(address));
}

// SUM over no rows is NULL, which COALESCE turns into 0, so an unknown account and one without
// open rewards both give 0.
std::int64_t Ledger::PendingRewards(const std::string& accountId) {
    std::lock_guard lock(mutex_);
    Sql::Statement sum =
        db_.Prepare("SELECT COALESCE(SUM(amount), 0) FROM rewards WHERE account_id = ? AND claimed = 0");
    sum.Bind(1, accountId);
    return sum.Step() ? sum.Int(0) : 0;
}

// Records a reward as unclaimed and leaves the account's balance alone; PendingRewards is where it
// shows up. Returns false for an amount of zero or less and for an unknown address.
bool Ledger::AddReward(const std::string& address, std::int64_t amount, std::int64_t now) {
    if (amount <= 0) return false;
    std::lock_guard lock(mutex_);
    auto account = AccountWhere(
        "SELECT id, address, user_id, zinnets, ethers, created FROM accounts "
        "WHERE address = ?",
        LowerAscii(address));
    if (!account) return false;
    Sql::Statement insert =
        db_.Prepare("INSERT INTO rewards (account_id, amount, created, claimed) VALUES (?, ?, ?, 0)");
    insert.Bind(1, account->id).Bind(2, amount).Bind(3, now).Run();
    return true;
}

// Opens a pending request; no tokens move until ApproveRequest. An empty key turns off the repeat
// check. The error pointer may be null and is written only when a key is reused for something
// else.
std::optional<RequestRow> Ledger::CreateRequest(const std::string& userId, const std::string& clientId,
                                                const std::string& payeeAddress, std::int64_t tokens,
                                                const std::string& description, std::int64_t now,
                                                const std::string& idempotencyKey, LedgerError* error) {
    RequestRow request{.id = Uuid(),
                       .userId = userId,
                       .clientId = clientId,
                       .payeeAddress = payeeAddress,
                       .tokens = tokens,
                       .description = description,
                       .status = "pending",
                       .txHash = {},
                       .created = now};
    std::lock_guard lock(mutex_);
    Sql::Transaction tx(db_);
    PurgeStaleLocked(now);
    // Makes room before the insert, hence the limit minus one: if the limit were 5, the newest 4
    // pending requests stay and the new one is the fifth. The user's oldest pending requests go
    // first.
    Sql::Statement cap = db_.Prepare(
        "DELETE FROM transfer_requests WHERE status = 'pending' AND user_id = ? AND rowid NOT IN "
        "(SELECT rowid FROM transfer_requests WHERE status = 'pending' AND user_id = ? "
        "ORDER BY created DESC, rowid DESC LIMIT ?)");
    cap.Bind(1, userId).Bind(2, userId).Bind(3, std::int64_t{kMostPendingRequests - 1}).Run();
    // The cap may have just deleted requests whose keys are still stored. Such a key would be
    // found below without its request and end in KeyReused.
    ForgetPurgedKeysLocked();
    if (!idempotencyKey.empty()) {
        Sql::Statement seen = db_.Prepare("SELECT request_id FROM keyed_requests WHERE idempotency_key = ?");
        seen.Bind(1, idempotencyKey);
        if (seen.Step()) {
            auto earlier = RequestLocked(seen.Text(0));
            // The same user and amount make this a repeat, so the first request is returned and
            // the id generated above is dropped. Its status is the current one, which may already
            // be approved or declined.
            if (earlier && earlier->userId == userId && earlier->tokens == tokens) return earlier;
            if (error) *error = LedgerError::KeyReused;
            return std::nullopt;
        }
    }
    Sql::Statement insert = db_.Prepare(
        "INSERT INTO transfer_requests (id, user_id, client_id, payee_address, tokens, description, "
        "status, tx_hash, created, decided) VALUES (?, ?, ?, ?, ?, ?, 'pending', NULL, ?, NULL)");
    insert.Bind(1, request.id)
        .Bind(2, userId)
        .Bind(3, clientId)
        .Bind(4, payeeAddress)
        .Bind(5, tokens)
        .Bind(6, description)
        .Bind(7, now)
        .Run();
    // Stored in the same transaction as the request, so a retry finds both or neither.
    if (!idempotencyKey.empty()) {
        Sql::Statement keep =
            db_.Prepare("INSERT INTO keyed_requests (idempotency_key, request_id) VALUES (?, ?)");
        keep.Bind(1, idempotencyKey).Bind(2, request.id).Run();
    }
    tx.Commit();
    return request;
}

std::vector<AccountRow> Ledger::AllAccounts() {
    std::lock_guard lock(mutex_);
    std::vector<AccountRow> out;
    Sql::Statement all = db_.Prepare(
        "SELECT id, address, user_id, zinnets, ethers, created FROM accounts ORDER BY created, rowid");
    // Filled by position, so the select list must follow the order of AccountRow's fields.
    while (all.Step())
        out.push_back({all.Text(0), all.Text(1), all.Text(2), all.Int(3), all.Int(4), all.Int(5)});
    return out;
}

std::vector<TransactionRow> Ledger::Transactions() {
    std::lock_guard lock(mutex_);
    std::vector<TransactionRow> out;
    // The key comes from keyed_awards for an award and from keyed_requests for a transfer; a grant
    // matches neither and gets an empty string. A key is stored only with a fresh hash or request
    // id, so the joins do not duplicate rows. Sorting by rowid gives the order of recording.
    Sql::Statement all = db_.Prepare(
        "SELECT t.hash, t.kind, t.from_address, t.to_address, t.amount, "
        "COALESCE(a.idempotency_key, k.idempotency_key, ''), t.created FROM transactions t "
        "LEFT JOIN keyed_awards a ON a.tx_hash = t.hash "
        "LEFT JOIN keyed_requests k ON k.request_id = t.request_id ORDER BY t.rowid");
    while (all.Step())
        out.push_back(
            {all.Text(0), all.Text(1), all.Text(2), all.Text(3), all.Int(4), all.Text(5), all.Int(6)});
    return out;
}

std::optional<RequestRow> Ledger::RequestLocked(const std::string& id) {
    Sql::Statement find = db_.Prepare(
        "SELECT id, user_id, client_id, payee_address, tokens, description, status, tx_hash, created "
        "FROM transfer_requests WHERE id = ?");
    find.Bind(1, id);
    if (!find.Step()) return std::nullopt;
    return RequestRow{.id = find.Text(0),
                      .userId = find.Text(1),
                      .clientId = find.Text(2),
                      .payeeAddress = find.Text(3),
                      .tokens = find.Int(4),
                      .description = find.Text(5),
                      .status = find.Text(6),
                      .txHash = find.Text(7),
                      .created = find.Int(8)};
}

// Does not purge, so a pending request past its lifetime can still be returned until another call
// removes it.
std::optional<RequestRow> Ledger::RequestById(const std::string& id) {
    std::lock_guard lock(mutex_);
    return RequestLocked(id);
}

// Debits, credits and records one payment. It expects mutex_ held, an open transaction and a
// positive amount; the caller commits on success and must return without committing on an error.
PaymentOutcome Ledger::MoveLocked(const AccountRow& from, const AccountRow& to, std::int64_t amount,
                                  const char* kind, const std::string& requestId, std::int64_t now) {
    PaymentOutcome outcome;
    if (from.zinnets < amount) {
        outcome.error = LedgerError::InsufficientBalance;
        return outcome;
    }
    // Subtracting from the maximum keeps the test itself from overflowing: for an amount of 10 the
    // payee may hold at most 9223372036854775797. Paying into the same account is exempt, because
    // the debit comes first and the credit only restores the balance.
    if (from.id != to.id && to.zinnets > std::numeric_limits<std::int64_t>::max() - amount) {
        outcome.error = LedgerError::BalanceLimit;
        return outcome;
    }
    // The balance guard in the WHERE clause is the last word even if the rows read above are stale.
    Sql::Statement debit =
        db_.Prepare("UPDATE accounts SET zinnets = zinnets - ? WHERE id = ? AND zinnets >= ?");
    debit.Bind(1, amount).Bind(2, from.id).Bind(3, amount).Run();
    // Must directly follow the debit, as Changes() covers only the latest write. No changed row
    // means the balance was too low by then, and nothing has been credited yet.
    if (db_.Changes() != 1) {
        outcome.error = LedgerError::InsufficientBalance;
        return outcome;
    }
    Sql::Statement credit = db_.Prepare("UPDATE accounts SET zinnets = zinnets + ? WHERE id = ?");
    credit.Bind(1, amount).Bind(2, to.id).Run();
    outcome.txHash = NewTxHash();
    Sql::Statement record = db_.Prepare(
        "INSERT INTO transactions (hash, kind, from_address, to_address, amount, request_id, created) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    record.Bind(1, outcome.txHash)
        .Bind(2, std::string(kind))
        .Bind(3, from.address)
        .Bind(4, to.address)
        .Bind(5, amount)
        .BindOrNull(6, requestId)
        .Bind(7, now)
        .Run();
    return outcome;
}

// Pays a pending request and marks it approved in one transaction, so tokens cannot move while the
// request stays open to be paid again.
PaymentOutcome Ledger::ApproveRequest(const std::string& requestId, const std::string& payerAddress,
                                      std::int64_t now, const std::string& idempotencyKey) {
    std::lock_guard lock(mutex_);
    Sql::Transaction tx(db_);
    // Purging first makes an expired pending request come back as UnknownRequest instead of being
    // paid.
    PurgeStaleLocked(now);
    PaymentOutcome outcome;
    auto request = RequestLocked(requestId);
    if (!request) {
        outcome.error = LedgerError::UnknownRequest;
        return outcome;
    }
    outcome.request = *request;
    // A retry with the key that created this request gets the first payment's hash and repeated
    // set, and nothing is paid. With another key, or none, an approved request falls through to
    // NotPending.
    if (request->status == "approved" && !idempotencyKey.empty()) {
        Sql::Statement keyed =
            db_.Prepare("SELECT 1 FROM keyed_requests WHERE idempotency_key = ? AND request_id = ?");
        keyed.Bind(1, idempotencyKey).Bind(2, request->id);
        if (keyed.Step()) {
            outcome.txHash = request->txHash;
            outcome.repeated = true;
            return outcome;
        }
    }
    if (request->status != "pending") {
        outcome.error = LedgerError::NotPending;
        return outcome;
    }
    std::optional<AccountRow> payer;
    // Without a payer address the user's oldest account pays. A user who has no account ends in
    // UnknownAccount below.
    if (payerAddress.empty()) {
        payer = AccountWhere(
            "SELECT id, address, user_id, zinnets, ethers, created FROM accounts "
            "WHERE user_id = ? ORDER BY created, rowid LIMIT 1",
            request->userId);
    } else {
        payer = AccountWhere(
            "SELECT id, address, user_id, zinnets, ethers, created FROM accounts "
            "WHERE address = ?",
            LowerAscii(payerAddress));
        // The payer must belong to the user the request was made for. An address that matches no
        // account skips this test and is reported as UnknownAccount.
        if (payer && payer->userId != request->userId) {
            outcome.error = LedgerError::AccountNotOwned;
            return outcome;
        }
    }
    // The payee address is compared exactly as CreateRequest stored it, so it has to match the
    // account's spelling there.
    auto payee = AccountWhere(
        "SELECT id, address, user_id, zinnets, ethers, created FROM accounts "
        "WHERE address = ?",
        request->payeeAddress);
    if (!payer || !payee) {
        outcome.error = LedgerError::UnknownAccount;
        return outcome;
    }
    PaymentOutcome moved = MoveLocked(*payer, *payee, request->tokens, "transfer", request->id, now);
    // Returning without a commit leaves the request pending, so it can be approved later, for
    // instance once the balance is high enough.
    if (moved.error != LedgerError::None) {
        moved.request = *request;
        return moved;
    }
    Sql::Statement decide = db_.Prepare(
        "UPDATE transfer_requests SET status = 'approved', tx_hash = ?, decided = ? WHERE id = ?");
    decide.Bind(1, moved.txHash).Bind(2, now).Bind(3, request->id).Run();
    tx.Commit();
    // The request was read before the update, so the new status and hash are set on the copy by
    // hand.
    moved.request = *request;
    moved.request.status = "approved";
    moved.request.txHash = moved.txHash;
    return moved;
}

// Only a pending request can be declined; a second call gives NotPending. No tokens move, so the
// request keeps an empty transaction hash.
PaymentOutcome Ledger::DeclineRequest(const std::string& requestId, std::int64_t now) {
    std::lock_guard lock(mutex_);
    Sql::Transaction tx(db_);
    PurgeStaleLocked(now);
    PaymentOutcome outcome;
    auto request = RequestLocked(requestId);
    if (!request) {
        outcome.error = LedgerError::UnknownRequest;
        return outcome;
    }
    outcome.request = *request;
    if (request->status != "pending") {
        outcome.error = LedgerError::NotPending;
        return outcome;
    }
    Sql::Statement decide =
        db_.Prepare("UPDATE transfer_requests SET status = 'declined', decided = ? WHERE id = ?");
    decide.Bind(1, now).Bind(2, request->id).Run();
    tx.Commit();
    outcome.request.status = "declined";
    return outcome;
}

// Pays a user directly, without a request to approve. The key is checked before the accounts and
// the balance, so a retry still reports the first payment when the sender has since run out of
// tokens.
PaymentOutcome Ledger::PayUser(const std::string& fromAddress, const std::string& userId, std::int64_t amount,
                               std::int64_t now, const std::string& idempotencyKey) {
    std::lock_guard lock(mutex_);
    Sql::Transaction tx(db_);
    PaymentOutcome outcome;
    if (!idempotencyKey.empty()) {
        Sql::Statement seen =
            db_.Prepare("SELECT user_id, amount, tx_hash FROM keyed_awards WHERE idempotency_key = ?");
        seen.Bind(1, idempotencyKey);
        if (seen.Step()) {
            // If a key paid 50 tokens to a user, repeating it with 50 returns the first hash,
            // while 60 or another user gives KeyReused.
            if (seen.Text(0) != userId || seen.Int(1) != amount) {
                outcome.error = LedgerError::KeyReused;
                return outcome;
            }
            outcome.txHash = seen.Text(2);
            outcome.repeated = true;
            return outcome;
        }
    }
    auto from =
        AccountWhere("SELECT id, address, user_id, zinnets, ethers, created FROM accounts WHERE address = ?",
                     LowerAscii(fromAddress));
    if (!from) {
        outcome.error = LedgerError::UnknownAccount;
        return outcome;
    }
    auto to = AccountWhere(
        "SELECT id, address, user_id, zinnets, ethers, created FROM accounts "
        "WHERE user_id = ? ORDER BY created, rowid LIMIT 1",
        userId);
    // Also covers a user who exists but has no account, since the lookup goes through accounts
    // only.
    if (!to) {
        outcome.error = LedgerError::UnknownUser;
        return outcome;
    }
    outcome = MoveLocked(*from, *to, amount, "award", "", now);
    if (outcome.error != LedgerError::None) return outcome;
    // Committed together with the payment. Saved separately, a failure in between could leave a
    // payment whose retry pays again. Without a key, each call is a new payment.
    if (!idempotencyKey.empty()) {
        Sql::Statement keep = db_.Prepare(
            "INSERT INTO keyed_awards (idempotency_key, user_id, amount, tx_hash, created) VALUES (?, ?, ?, "
            "?, ?)");
        keep.Bind(1, idempotencyKey)
            .Bind(2, userId)
            .Bind(3, amount)
            .Bind(4, outcome.txHash)
            .Bind(5, now)
            .Run();
    }
    tx.Commit();
    return outcome;
}

}  // namespace Calvora::Services::WalletDetail
