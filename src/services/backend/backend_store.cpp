#include "services/backend/backend_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <system_error>

namespace Calvora::Services::BackendDetail {

using Engine::Backend::ErrorCode;
using Engine::Backend::InventoryRecord;

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players (
    id TEXT PRIMARY KEY,
    display_name TEXT NOT NULL DEFAULT '',
    created INTEGER NOT NULL,
    last_login INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS logins (
    kind TEXT NOT NULL CHECK (kind IN ('device', 'custom')),
    id_hash TEXT NOT NULL,
    player_id TEXT NOT NULL REFERENCES players(id),
    PRIMARY KEY (kind, id_hash));
CREATE TABLE IF NOT EXISTS statistics (
    player_id TEXT NOT NULL REFERENCES players(id),
    name TEXT NOT NULL,
    value INTEGER NOT NULL,
    reached INTEGER NOT NULL, -- when the value was reached, as a sequence: earlier wins a tie
    PRIMARY KEY (player_id, name));
CREATE INDEX IF NOT EXISTS statistics_rank ON statistics(name, value DESC, reached);
CREATE TABLE IF NOT EXISTS inventory (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    instance_id TEXT NOT NULL UNIQUE,
    player_id TEXT NOT NULL REFERENCES players(id),
    item_id TEXT NOT NULL,
    item_class TEXT NOT NULL,
    catalog_version TEXT NOT NULL,
    display_name TEXT NOT NULL,
    remaining_uses INTEGER CHECK (remaining_uses IS NULL OR remaining_uses > 0),
    unit_currency TEXT NOT NULL,
    unit_price INTEGER NOT NULL,
    purchased INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS inventory_by_player ON inventory(player_id, seq);
CREATE TABLE IF NOT EXISTS currencies (
    player_id TEXT NOT NULL REFERENCES players(id),
    code TEXT NOT NULL,
    amount INTEGER NOT NULL CHECK (amount >= 0),
    PRIMARY KEY (player_id, code));
CREATE TABLE IF NOT EXISTS redeemed_orders (
    order_key TEXT PRIMARY KEY,
    player_id TEXT NOT NULL REFERENCES players(id),
    item_id TEXT NOT NULL,
    redeemed INTEGER NOT NULL);
)sql";

std::optional<std::string> RandomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        return std::nullopt;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : raw) {
        hex.push_back(kDigits[c >> 4]);
        hex.push_back(kDigits[c & 15]);
    }
    return hex;
}

std::string Sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kDigits[digest[i] >> 4]);
        hex.push_back(kDigits[digest[i] & 15]);
    }
    return hex;
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int i, const std::string& s) {
        if (stmt_) sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, std::int64_t v) {
        if (stmt_) sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& BindNull(int i) {
        if (stmt_) sqlite3_bind_null(stmt_, i);
        return *this;
    }
    // True while a row is available; after the last row or on error false (see Failed).
    bool Row() {
        if (!stmt_) return false;
        rc_ = sqlite3_step(stmt_);
        return rc_ == SQLITE_ROW;
    }
    // Runs a statement that returns no rows.
    bool Run() {
        Row();
        return rc_ == SQLITE_DONE;
    }
    bool Failed() const { return rc_ != SQLITE_OK && rc_ != SQLITE_ROW && rc_ != SQLITE_DONE; }
    std::string Text(int col) const {
        const auto* p = sqlite3_column_text(stmt_, col);
        return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, col))
                 : std::string();
    }
    std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    int Changes() const { return sqlite3_changes(db_); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

// BEGIN IMMEDIATE .. COMMIT; rolls back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) {
        ok_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction() {
        if (ok_ && !committed_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool Began() const { return ok_; }
    bool Commit() {
        committed_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        return committed_;
    }

private:
    sqlite3* db_;
    bool ok_ = false;
    bool committed_ = false;
};

constexpr const char* kInventoryColumns =
    "instance_id, item_id, item_class, catalog_version, display_name, remaining_uses, unit_currency, "
    "unit_price, "
    "purchased";

InventoryRecord ReadInstance(const Statement& s) {
    InventoryRecord r;
    r.itemInstanceId = s.Text(0);
    r.itemId = s.Text(1);
    r.itemClass = s.Text(2);
    r.catalogVersion = s.Text(3);
    r.displayName = s.Text(4);
    if (!s.IsNull(5)) r.remainingUses = static_cast<std::int32_t>(s.Int(5));
    r.unitCurrency = s.Text(6);
    r.unitPrice = static_cast<std::uint32_t>(s.Int(7));
    r.purchaseDate = s.Int(8);
    return r;
}

const char* KindName(LoginKind kind) {
    return kind == LoginKind::Device ? "device" : "custom";
}

}  // namespace

BackendStore::BackendStore(const std::filesystem::path& folder, std::function<std::int64_t()> clock)
    : clock_(std::move(clock)) {
    if (folder.empty()) {
        Open(":memory:");
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    const auto file = folder / kFileName;
    // Made 0600 before SQLite opens it, so the data is never readable by others, not even briefly.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    Open(file);
}

BackendStore::~BackendStore() {
    if (db_) sqlite3_close(db_);
}

bool BackendStore::Open(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        openError_ = file.string() + ": " + (db_ ? sqlite3_errmsg(db_) : "cannot be opened");
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    return true;
}

Failure BackendStore::StorageFailure(const char* what) const {
    return Failure{ErrorCode::ServiceUnavailable, "Backend storage failed",
                   std::string(what) + ": " + sqlite3_errmsg(db_)};
}

Failure BackendStore::UnusableFailure() const {
    return Failure{ErrorCode::ServiceUnavailable, "Backend storage unavailable", openError_};
}

bool BackendStore::PlayerExists(const std::string& playerId, std::optional<Failure>& failure) const {
    Statement s(db_, "SELECT 1 FROM players WHERE id = ?");
    s.Bind(1, playerId);
    if (s.Row()) return true;
    failure = s.Failed()
                  ? StorageFailure("reading the player")
                  : Failure{ErrorCode::PlayerNotFound, "Player not found", "no player '" + playerId + "'"};
    return false;
}

Outcome<Engine::Backend::LoginResult> BackendStore::Login(LoginKind kind, const std::string& id,
                                                          bool createAccount) {
    if (!Usable()) return UnusableFailure();
    const std::string hash = Sha256Hex(id);
    const std::int64_t now = clock_();
    Transaction txn(db_);
    if (!txn.Began()) return StorageFailure("starting the login");

    Engine::Backend::LoginResult result;
    Statement find(db_, "SELECT player_id FROM logins WHERE kind = ? AND id_hash = ?");
    find.Bind(1, std::string(KindName(kind))).Bind(2, hash);
    if (find.Row()) {
        result.playerId = find.Text(0);
        Statement touch(db_, "UPDATE players SET last_login = ? WHERE id = ?");
        touch.Bind(1, now).Bind(2, result.playerId);
        if (!touch.Run()) return StorageFailure("recording the login");
    } else if (find.Failed()) {
        return StorageFailure("finding the login");
    } else if (!createAccount) {
        return Failure{ErrorCode::AccountNotFound, "Account not found",
                       std::string("no player is registered with this ") + KindName(kind) +
                           " id and createAccount is false"};
    } else {
        auto playerId = RandomHex(8);
        if (!playerId)
            return Failure{ErrorCode::ServiceUnavailable, "Backend unavailable", "no random source"};
        Statement add(db_, "INSERT INTO players (id, created, last_login) VALUES (?, ?, ?)");
        add.Bind(1, *playerId).Bind(2, now).Bind(3, now);
        if (!add.Run()) return StorageFailure("creating the player");
        Statement link(db_, "INSERT INTO logins (kind, id_hash, player_id) VALUES (?, ?, ?)");
        link.Bind(1, std::string(KindName(kind))).Bind(2, hash).Bind(3, *playerId);
        if (!link.Run()) return StorageFailure("registering the login");
        result.playerId = *playerId;
        result.newlyCreated = true;
    }
    if (!txn.Commit()) return StorageFailure("saving the login");

    auto ticket = RandomHex(24);
    if (!ticket) return Failure{ErrorCode::ServiceUnavailable, "Backend unavailable", "no random source"};
    result.sessionTicket = result.playerId + "-" + *ticket;
    tickets_[result.sessionTicket] = result.playerId;
    return result;
}

std::optional<std::string> BackendStore::PlayerOfTicket(const std::string& ticket) const {
    auto it = tickets_.find(ticket);
    if (it == tickets_.end()) return std::nullopt;
    return it->second;
}

Outcome<Engine::Backend::PlayerProfileRecord> BackendStore::Profile(const std::string& playerId) {
    if (!Usable()) return UnusableFailure();
    Statement s(db_, "SELECT id, display_name, created, last_login FROM players WHERE id = ?");
    s.Bind(1, playerId);
    if (!s.Row()) {
        if (s.Failed()) return StorageFailure("reading the profile");
        return Failure{ErrorCode::PlayerNotFound, "Player not found", "no player '" + playerId + "'"};
    }
    return Engine::Backend::PlayerProfileRecord{s.Text(0), s.Text(1), s.Int(2), s.Int(3)};
}

Outcome<Done> BackendStore::SetDisplayName(const std::string& playerId, const std::string& name) {
    if (!Usable()) return UnusableFailure();
    Statement s(db_, "UPDATE players SET display_name = ? WHERE id = ?");
    s.Bind(1, name).Bind(2, playerId);
    if (!s.Run()) return StorageFailure("saving the display name");
    if (s.Changes() == 0)
        return Failure{ErrorCode::PlayerNotFound, "Player not found", "no player '" + playerId + "'"};
    return Done{};
}

Outcome<std::vector<Engine::Backend::StatisticValue>> BackendStore::Statistics(
    const std::string& playerId, const std::vector<std::string>& names) {
    if (!Usable()) return UnusableFailure();
    std::vector<Engine::Backend::StatisticValue> out;
    Statement s(db_, "SELECT name, value FROM statistics WHERE player_id = ? ORDER BY name");
    s.Bind(1, playerId);
    while (s.Row()) {
        std::string name = s.Text(0);
        bool wanted = names.empty();
        for (const auto& n : names) wanted = wanted || n == name;
        if (wanted) out.push_back({std::move(name), static_cast<std::int32_t>(s.Int(1))});
    }
    if (s.Failed()) return StorageFailure("reading the statistics");
    return out;
}

Outcome<Done> BackendStore::UpdateStatistics(const std::string& playerId,
                                             const std::vector<Engine::Backend::StatisticValue>& values) {
    if (!Usable()) return UnusableFailure();
    Transaction txn(db_);
    if (!txn.Began()) return StorageFailure("starting the statistics update");
    std::optional<Failure> failure;
    if (!PlayerExists(playerId, failure)) return *failure;
    for (const auto& v : values) {
        // An unchanged value keeps its place among equal scores.
        Statement s(
            db_,
            "INSERT INTO statistics (player_id, name, value, reached) "
            "VALUES (?1, ?2, ?3, (SELECT COALESCE(MAX(reached), 0) + 1 FROM statistics)) "
            "ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value, reached = excluded.reached "
            "WHERE value <> excluded.value");
        s.Bind(1, playerId).Bind(2, v.statisticName).Bind(3, static_cast<std::int64_t>(v.value));
        if (!s.Run()) return StorageFailure("saving a statistic");
    }
    if (!txn.Commit()) return StorageFailure("saving the statistics");
    return Done{};
}

Outcome<Engine::Backend::LeaderboardReply> BackendStore::Leaderboard(const std::string& statistic, int start,
                                                                     int count) {
    if (!Usable()) return UnusableFailure();
    Engine::Backend::LeaderboardReply reply;
    Statement s(
        db_,
        "SELECT s.player_id, p.display_name, s.value FROM statistics s JOIN players p ON p.id = s.player_id "
        "WHERE s.name = ? ORDER BY s.value DESC, s.reached ASC, s.player_id ASC LIMIT ? OFFSET ?");
    s.Bind(1, statistic).Bind(2, static_cast<std::int64_t>(count)).Bind(3, static_cast<std::int64_t>(start));
    int position = start;
    while (s.Row())
        reply.leaderboard.push_back({position++, s.Text(0), s.Text(1), static_cast<std::int32_t>(s.Int(2))});
    if (s.Failed()) return StorageFailure("reading the leaderboard");
    return reply;
}

Outcome<Engine::Backend::GetUserInventoryResult> BackendStore::Inventory(const std::string& playerId) {
    if (!Usable()) return UnusableFailure();
    Engine::Backend::GetUserInventoryResult result;
    Statement items(
        db_, (std::string("SELECT ") + kInventoryColumns + " FROM inventory WHERE player_id = ? ORDER BY seq")
                 .c_str());
    items.Bind(1, playerId);
    while (items.Row()) result.inventory.push_back(ReadInstance(items));
    if (items.Failed()) return StorageFailure("reading the inventory");
    Statement money(db_, "SELECT code, amount FROM currencies WHERE player_id = ? ORDER BY code");
    money.Bind(1, playerId);
    while (money.Row()) {
        const auto amount = money.Int(1);
        result.virtualCurrency[money.Text(0)] = static_cast<std::int32_t>(
            std::min<std::int64_t>(amount, std::numeric_limits<std::int32_t>::max()));
    }
    if (money.Failed()) return StorageFailure("reading the virtual currencies");
    return result;
}

std::optional<Failure> BackendStore::InsertInstance(const std::string& playerId,
                                                    const Engine::Backend::CatalogRecord& item,
                                                    const std::string& currency, std::uint32_t price,
                                                    InventoryRecord& out) {
    auto id = RandomHex(8);
    if (!id) return Failure{ErrorCode::ServiceUnavailable, "Backend unavailable", "no random source"};
    out = InventoryRecord{};
    out.itemId = item.itemId;
    out.itemInstanceId = *id;
    out.itemClass = item.itemClass;
    out.catalogVersion = item.catalogVersion;
    out.displayName = item.displayName;
    out.remainingUses = item.usageCount;
    out.unitCurrency = currency;
    out.unitPrice = price;
    out.purchaseDate = clock_();
    Statement s(
        db_,
        "INSERT INTO inventory (instance_id, player_id, item_id, item_class, catalog_version, display_name, "
        "remaining_uses, unit_currency, unit_price, purchased) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, out.itemInstanceId).Bind(2, playerId).Bind(3, out.itemId).Bind(4, out.itemClass);
    s.Bind(5, out.catalogVersion).Bind(6, out.displayName);
    if (out.remainingUses)
        s.Bind(7, static_cast<std::int64_t>(*out.remainingUses));
    else
        s.BindNull(7);
    s.Bind(8, currency).Bind(9, static_cast<std::int64_t>(price)).Bind(10, out.purchaseDate);
    if (!s.Run()) return StorageFailure("adding to the inventory");
    return std::nullopt;
}

Outcome<InventoryRecord> BackendStore::Purchase(const std::string& playerId,
                                                const Engine::Backend::CatalogRecord& item,
                                                const std::string& currency, std::uint32_t price) {
    if (!Usable()) return UnusableFailure();
    Transaction txn(db_);
    if (!txn.Began()) return StorageFailure("starting the purchase");
    std::optional<Failure> failure;
    if (!PlayerExists(playerId, failure)) return *failure;
    if (price > 0) {
        Statement balance(db_, "SELECT amount FROM currencies WHERE player_id = ? AND code = ?");
        balance.Bind(1, playerId).Bind(2, currency);
        const std::int64_t have = balance.Row() ? balance.Int(0) : 0;
        if (balance.Failed()) return StorageFailure("reading the balance");
        if (have < price)
            return Failure{ErrorCode::InsufficientFunds, "Insufficient funds",
                           "'" + item.itemId + "' costs " + std::to_string(price) + " " + currency +
                               "; the player has " + std::to_string(have)};
        Statement charge(db_, "UPDATE currencies SET amount = amount - ? WHERE player_id = ? AND code = ?");
        charge.Bind(1, static_cast<std::int64_t>(price)).Bind(2, playerId).Bind(3, currency);
        if (!charge.Run()) return StorageFailure("charging the price");
    }
    InventoryRecord record;
    if (auto f = InsertInstance(playerId, item, currency, price, record)) return *f;
    if (!txn.Commit()) return StorageFailure("saving the purchase");
    return record;
}

Outcome<InventoryRecord> BackendStore::RedeemOrder(const std::string& playerId, const std::string& orderKey,
                                                   const Engine::Backend::CatalogRecord& item,
                                                   const std::string& currency, std::uint32_t price) {
    if (!Usable()) return UnusableFailure();
    Transaction txn(db_);
    if (!txn.Began()) return StorageFailure("starting the redemption");
    std::optional<Failure> failure;
    if (!PlayerExists(playerId, failure)) return *failure;
    Statement seen(db_, "SELECT player_id FROM redeemed_orders WHERE order_key = ?");
    seen.Bind(1, orderKey);
    if (seen.Row())
        return Failure{ErrorCode::ReceiptAlreadyRedeemed, "Receipt already redeemed",
                       "store order '" + orderKey + "' has been redeemed before"};
    if (seen.Failed()) return StorageFailure("reading the redeemed orders");
    Statement mark(
        db_, "INSERT INTO redeemed_orders (order_key, player_id, item_id, redeemed) VALUES (?, ?, ?, ?)");
    mark.Bind(1, orderKey).Bind(2, playerId).Bind(3, item.itemId).Bind(4, clock_());
    if (!mark.Run()) return StorageFailure("recording the order");
    InventoryRecord record;
    if (auto f = InsertInstance(playerId, item, currency, price, record)) return *f;
    if (!txn.Commit()) return StorageFailure("saving the redemption");
    return record;
}

Outcome<Engine::Backend::ConsumeItemResult> BackendStore::Consume(const std::string& playerId,
                                                                  const std::string& instanceId,
                                                                  std::int32_t count) {
    if (!Usable()) return UnusableFailure();
    Transaction txn(db_);
    if (!txn.Began()) return StorageFailure("starting the consumption");
    Statement find(db_,
                   "SELECT item_id, remaining_uses FROM inventory WHERE instance_id = ? AND player_id = ?");
    find.Bind(1, instanceId).Bind(2, playerId);
    if (!find.Row()) {
        if (find.Failed()) return StorageFailure("reading the item instance");
        return Failure{ErrorCode::ItemInstanceNotFound, "Item instance not found",
                       "the player owns no item instance '" + instanceId + "'"};
    }
    const std::string itemId = find.Text(0);
    if (find.IsNull(1))
        return Failure{ErrorCode::ItemNotConsumable, "Item cannot be consumed",
                       "'" + itemId + "' (instance '" + instanceId + "') is not a consumable item"};
    const std::int64_t uses = find.Int(1);
    if (count > uses)
        return Failure{ErrorCode::NotEnoughUses, "Not enough uses left",
                       "instance '" + instanceId + "' of '" + itemId + "' has " + std::to_string(uses) +
                           " uses left; " + std::to_string(count) + " were to be consumed"};
    const std::int64_t left = uses - count;
    if (left == 0) {
        Statement drop(db_, "DELETE FROM inventory WHERE instance_id = ?");
        drop.Bind(1, instanceId);
        if (!drop.Run()) return StorageFailure("removing the used-up instance");
    } else {
        Statement use(db_, "UPDATE inventory SET remaining_uses = ? WHERE instance_id = ?");
        use.Bind(1, left).Bind(2, instanceId);
        if (!use.Run()) return StorageFailure("saving the remaining uses");
    }
    if (!txn.Commit()) return StorageFailure("saving the consumption");
    return Engine::Backend::ConsumeItemResult{instanceId, static_cast<std::int32_t>(left)};
}

Outcome<std::int64_t> BackendStore::AddCurrency(const std::string& playerId, const std::string& code,
                                                std::int64_t amount) {
    if (!Usable()) return UnusableFailure();
    Transaction txn(db_);
    if (!txn.Began()) return StorageFailure("starting the currency change");
    std::optional<Failure> failure;
    if (!PlayerExists(playerId, failure)) return *failure;
    Statement add(db_,
                  "INSERT INTO currencies (player_id, code, amount) VALUES (?1, ?2, MAX(?3, 0)) "
                  "ON CONFLICT (player_id, code) DO UPDATE SET amount = MAX(amount + ?3, 0)");
    add.Bind(1, playerId).Bind(2, code).Bind(3, amount);
    if (!add.Run()) return StorageFailure("changing the currency");
    Statement read(db_, "SELECT amount FROM currencies WHERE player_id = ? AND code = ?");
    read.Bind(1, playerId).Bind(2, code);
    if (!read.Row()) return StorageFailure("reading the currency");
    const std::int64_t now = read.Int(0);
    if (!txn.Commit()) return StorageFailure("saving the currency");
    return now;
}

}  // namespace Calvora::Services::BackendDetail
