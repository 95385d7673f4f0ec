/*
 * Opens the backend's SQLite database, brings its tables up to date, and serves logins, profiles,
 * statistics, leaderboards, inventories and currencies from it. The constructor must leave `db_`
 * filled for anything to work: public calls test `Usable()` first, then run their SQL inside a try
 * block that turns `Sql::Error` into a `Failure`. Calls that write several rows open a
 * transaction, check their preconditions, write, and reach `Commit` only when each step has
 * succeeded. The private helpers rely on that frame: they throw to the caller's catch and write
 * into the caller's transaction. Purchases and store redemptions share `InsertInstance` for a new
 * grant and `EarlierGrant` for a repeated request.
 */
#include "services/backend/backend_store.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <chrono>
#include <limits>
#include <system_error>

#include "platform/log.h"
#include "runtime/files/private_files.h"

namespace Calvora::Services::BackendDetail {

using Engine::Fail;
using Engine::Backend::ErrorCode;
using Engine::Backend::InventoryRecord;
namespace Sql = Engine::Sql;

namespace {

// Runs on each start, so every statement must tolerate objects that already exist; a column added
// here later does not reach an existing table and needs its own step, as `AddVerifiedColumn` does.
// The references fix the order of inserts: players before their logins, and `redeemed_orders`
// before `redeemed_instances`. `remaining_uses` is NULL for an item that cannot be consumed and
// may never be 0, which is why `Consume` deletes a used-up row.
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
    verified INTEGER NOT NULL DEFAULT 0, -- 1: proven by replaying the run that reached it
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
CREATE TABLE IF NOT EXISTS redeemed_instances (
    order_key TEXT PRIMARY KEY REFERENCES redeemed_orders(order_key),
    instance_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS keyed_grants (
    player_id TEXT NOT NULL REFERENCES players(id),
    idempotency_key TEXT NOT NULL,
    instance_id TEXT NOT NULL,
    PRIMARY KEY (player_id, idempotency_key));
)sql";

// Yields two digits per byte, so 8 bytes give a 16-character id. The result is empty when OpenSSL
// cannot deliver random bytes; callers must then give up rather than go on with the zero-filled
// buffer.
std::optional<std::string> RandomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        return std::nullopt;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : raw) {
        // High half first: byte 0xA7 gives index 10, 'A', then index 7, '7'. The loop variable is
        // unsigned because a negative char would index before the table.
        hex.push_back(kDigits[c >> 4]);
        hex.push_back(kDigits[c & 15]);
    }
    return hex;
}

// Gives the same 64 lower-case digits for the same text, which lets `Login` find a row by
// comparing hashes. Changing the digest or the case of the digits would leave stored logins
// unfindable, and their owners would look like new players.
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

// The order is a contract with `ReadInstance`, which reads these nine columns by position, 0 to 8.
// A query may append columns after them, as `AllInventories` does with `player_id` at 9, but must
// not put any in front.
constexpr const char* kInventoryColumns =
    "instance_id, item_id, item_class, catalog_version, display_name, remaining_uses, unit_currency, "
    "unit_price, "
    "purchased";

// Reads the current row, so `Step()` must have returned true just before. A NULL `remaining_uses`
// leaves `remainingUses` unset, which keeps "not consumable" distinct from any number of uses.
InventoryRecord ReadInstance(const Sql::Statement& s) {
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

// These words are stored in `logins.kind` and must match its CHECK constraint; they also appear in
// the error detail of `Login`. A new `LoginKind` needs a branch here and a wider constraint,
// otherwise it would be filed as "custom".
const char* KindName(LoginKind kind) {
    return kind == LoginKind::Device ? "device" : "custom";
}

}  // namespace

// Does not let an `Sql::Error` escape: a failed open or setup leaves an object whose `Usable()` is
// false and whose `OpenError()` tells why.
BackendStore::BackendStore(const std::filesystem::path& folder, std::function<std::int64_t()> clock)
    : clock_(std::move(clock)) {
    std::filesystem::path file;
    try {
        if (folder.empty()) {
            file = ":memory:";
            db_ = Sql::Database::InMemory();
        } else {
            // A failure here is only logged. Whether the store is usable is decided by the open
            // below, which reports its own error.
            if (const Engine::Status made = Engine::PrivateFiles::MakeFolders(folder); !made)
                Engine::Debug::LogError("Local backend storage: " + made.error());
            file = folder / kFileName;
            Engine::PrivateFiles::Tighten(file);
            db_ = Sql::Database::OpenPrivateFile(file);
        }
        db_->Exec("PRAGMA foreign_keys = ON");
        // When another connection holds the lock, SQLite retries for up to two seconds before the
        // statement fails as busy.
        db_->SetBusyTimeout(std::chrono::milliseconds(2000));
        // One transaction, so a first start waits for one disk flush rather than one per table.
        Sql::Transaction schema(*db_);
        db_->Exec(kSchema);
        // Must follow the schema, since it alters `statistics`. On a new file the table was just
        // created with the column, and this changes nothing.
        AddVerifiedColumn();
        schema.Commit();
    } catch (const Sql::Error& e) {
        // `file` is declared outside the try block so that the message can name it. The `schema`
        // transaction, which refers to the database, has already been destroyed by the time this
        // handler resets `db_`.
        openError_ = file.string() + ": " + e.what();
        db_.reset();
    }
}

BackendStore::~BackendStore() = default;

// Data files made before scores were verified lack the column; their values stay unverified.
void BackendStore::AddVerifiedColumn() {
    Sql::Statement columns =
        db_->Prepare("SELECT 1 FROM pragma_table_info('statistics') WHERE name = 'verified'");
    if (!columns.Step()) db_->Exec("ALTER TABLE statistics ADD COLUMN verified INTEGER NOT NULL DEFAULT 0");
}

// `what` is a phrase for the step that failed, such as "saving the login"; it is put in front of
// SQLite's message in the detail, while the short message stays the same for all storage errors.
Failure BackendStore::StorageFailure(const char* what, const Sql::Error& error) {
    return Failure{ErrorCode::ServiceUnavailable, "Backend storage failed",
                   std::string(what) + ": " + error.what()};
}

// For calls made while `db_` is empty; the detail repeats the error that the constructor recorded.
Failure BackendStore::UnusableFailure() const {
    return Failure{ErrorCode::ServiceUnavailable, "Backend storage unavailable", openError_};
}

// Call it inside the transaction that will write, so that the check and the writes see the same
// data. Without it, an unknown player would surface as a foreign key error and be reported as
// ServiceUnavailable instead of PlayerNotFound. It has no catch of its own: `Sql::Error` passes to
// the caller.
Outcome<> BackendStore::CheckPlayer(const std::string& playerId) {
    Sql::Statement s = db_->Prepare("SELECT 1 FROM players WHERE id = ?");
    s.Bind(1, playerId);
    if (s.Step()) return {};
    return Fail(Failure{ErrorCode::PlayerNotFound, "Player not found", "no player '" + playerId + "'"});
}

// Looks the id up by kind and hash, so the same text used as a device id and as a custom id leads
// to two separate logins. A known id only gets its `last_login` moved; an unknown one gets a new
// player if `createAccount` allows it. Either way a fresh ticket follows.
Outcome<Engine::Backend::LoginResult> BackendStore::Login(LoginKind kind, const std::string& id,
                                                          bool createAccount) {
    if (!Usable()) return Fail(UnusableFailure());
    const std::string hash = Sha256Hex(id);
    const std::int64_t now = clock_();
    Engine::Backend::LoginResult result;
    try {
        Sql::Transaction txn(*db_);
        Sql::Statement find = db_->Prepare("SELECT player_id FROM logins WHERE kind = ? AND id_hash = ?");
        find.Bind(1, KindName(kind)).Bind(2, hash);
        if (find.Step()) {
            result.playerId = find.Text(0);
            db_->Prepare("UPDATE players SET last_login = ? WHERE id = ?")
                .Bind(1, now)
                .Bind(2, result.playerId)
                .Run();
        } else if (!createAccount) {
            return Fail(Failure{ErrorCode::AccountNotFound, "Account not found",
                                std::string("no player is registered with this ") + KindName(kind) +
                                    " id and createAccount is false"});
        } else {
            // The player id is random and not derived from the login id, so it reveals nothing
            // about the device.
            auto playerId = RandomHex(8);
            if (!playerId)
                return Fail(
                    Failure{ErrorCode::ServiceUnavailable, "Backend unavailable", "no random source"});
            // The player goes in first because the `logins` row refers to it. Both are in one
            // transaction, so a player is not kept without the login that leads to it. The display
            // name starts out as the column's default.
            db_->Prepare("INSERT INTO players (id, created, last_login) VALUES (?, ?, ?)")
                .Bind(1, *playerId)
                .Bind(2, now)
                .Bind(3, now)
                .Run();
            db_->Prepare("INSERT INTO logins (kind, id_hash, player_id) VALUES (?, ?, ?)")
                .Bind(1, KindName(kind))
                .Bind(2, hash)
                .Bind(3, *playerId)
                .Run();
            result.playerId = *playerId;
            result.newlyCreated = true;
        }
        txn.Commit();
    } catch (const Sql::Error& e) {
        return Fail(StorageFailure("saving the login", e));
    }

    // Made only after the commit, so no ticket is handed out for a login that was not saved.
    auto ticket = RandomHex(24);
    if (!ticket)
        return Fail(Failure{ErrorCode::ServiceUnavailable, "Backend unavailable", "no random source"});
    // For a 16-character player id the ticket has 65 characters: the id, a dash and 48 random
    // digits. The random part is what makes it hard to guess, as the player id also appears in
    // leaderboard rows.
    result.sessionTicket = result.playerId + "-" + *ticket;
    // Adds to the map without removing the player's earlier tickets, so several sign-ins in one
    // process stay valid side by side.
    tickets_[result.sessionTicket] = result.playerId;
    return result;
}

// Reads only memory and does not touch the database. An empty result means that this store object
// did not issue the ticket, which includes tickets from before a restart.
std::optional<std::string> BackendStore::PlayerOfTicket(const std::string& ticket) const {
    auto it = tickets_.find(ticket);
    if (it == tickets_.end()) return std::nullopt;
    return it->second;
}

Outcome<Engine::Backend::PlayerProfileRecord> BackendStore::Profile(const std::string& playerId) {
    if (!Usable()) return Fail(UnusableFailure());
    try {
        // The record below is filled by position, so the order of these columns has to match the
        // order of its fields.
        Sql::Statement s =
            db_->Prepare("SELECT id, display_name, created, last_login FROM players WHERE id = ?");
        s.Bind(1, playerId);
        if (!s.Step())
            return Fail(
                Failure{ErrorCode::PlayerNotFound, "Player not found", "no player '" + playerId + "'"});
        return Engine::Backend::PlayerProfileRecord{s.Text(0), s.Text(1), s.Int(2), s.Int(3)};
    } catch (const Sql::Error& e) {
        return Fail(StorageFailure("reading the profile", e));
    }
}

// Stores the name as given; the length and character rules belong to `CheckDisplayName`, which is
// not called here. A single UPDATE is atomic by itself and needs no explicit transaction.
Outcome<> BackendStore::SetDisplayName(const std::string& playerId, const std::string& name) {
    if (!Usable()) return Fail(UnusableFailure());
    try {
        db_->Prepare("UPDATE players SET display_name = ? WHERE id = ?")
            .Bind(1, name)
            .Bind(2, playerId)
            .Run();
        // SQLite counts matched rows even when the new value equals the old one. Zero therefore
        // means that the player does not exist, not that the name was already set.
        if (db_->Changes() == 0)
            return Fail(
                Failure{ErrorCode::PlayerNotFound, "Player not found", "no player '" + playerId + "'"});
        return {};
    } catch (const Sql::Error& e) {
        return Fail(StorageFailure("saving the display name", e));
    }
}

// An unknown player or a name without a value is no failure; it is just absent from the answer.
// Results come in name order, not in the order of `names`, and a name asked for twice is still
// answered once.
Outcome<std::vector<Engine::Backend::StatisticValue>> BackendStore::Statistics(
    const std::string& playerId, const std::vector<std::string>& names) {
    if (!Usable()) return Fail(UnusableFailure());
    std::vector<Engine::Backend::StatisticValue> out;
    try {
        Sql::Statement s =
            db_->Prepare("SELECT name, value FROM statistics WHERE player_id = ? ORDER BY name");
        s.Bind(1, playerId);
        while (s.Step()) {
            std::string name = s.Text(0);
            // An empty request wants everything, so the flag starts true and the loop has nothing
            // to compare. Otherwise one matching name is enough to set it.
            bool wanted = names.empty();
            for (const auto& n : names) wanted = wanted || n == name;
            if (wanted) out.push_back({std::move(name), static_cast<std::int32_t>(s.Int(1))});
        }
    } catch (const Sql::Error& e) {
        return Fail(StorageFailure("reading the statistics", e));
    }
    return out;
}

// All values are saved or none. If a name occurs twice in `values`, the later entry overwrites the
// earlier one.
Outcome<> BackendStore::UpdateStatistics(const std::string& playerId,
                                         const std::vector<Engine::Backend::StatisticValue>& values,
                                         const std::string& verifiedStatistic) {
    if (!Usable()) return Fail(UnusableFailure());
    try {
        Sql::Transaction txn(*db_);
        if (auto known = CheckPlayer(playerId); !known) return Fail(known.error());
        // `reached` is one more than the highest in the whole table, so a later change always
        // ranks behind an earlier one with the same score. Say a row has value 500 and reached 7,
        // and the table's highest is 9: saving 600 stores reached 10, while saving 500 again keeps
        // 7. The final WHERE skips the write if neither value nor verified flag differs. SQLite
        // evaluates the assignments against the old row, so the CASE still sees the old value.
        for (const auto& v : values) {
            // An unchanged value keeps its place among equal scores, also when it is now verified.
            db_->Prepare(
                   "INSERT INTO statistics (player_id, name, value, reached, verified) "
                   "VALUES (?1, ?2, ?3, (SELECT COALESCE(MAX(reached), 0) + 1 FROM statistics), ?4) "
                   "ON CONFLICT (player_id, name) DO UPDATE SET "
                   "reached = CASE WHEN value <> excluded.value THEN excluded.reached ELSE reached END, "
                   "value = excluded.value, verified = excluded.verified "
                   "WHERE value <> excluded.value OR verified <> excluded.verified")
                .Bind(1, playerId)
                .Bind(2, v.statisticName)
                .Bind(3, v.value)
                .Bind(4, !verifiedStatistic.empty() && v.statisticName == verifiedStatistic ? 1 : 0)
                .Run();
        }
        txn.Commit();
    } catch (const Sql::Error& e) {
        return Fail(StorageFailure("saving the statistics", e));
    }
    return {};
}

// `start` counts from 0, and both numbers go into the query unchecked, so the caller has to bound
// them: SQLite takes a negative LIMIT as no limit. A start beyond the last row gives an empty
// board, not a failure.
Outcome<Engine::Backend::LeaderboardReply> BackendStore::Leaderboard(const std::string& statistic, int start,
                                                                     int count) {
    if (!Usable()) return Fail(UnusableFailure());
    Engine::Backend::LeaderboardReply reply;
    try {
        // `player_id` as the last sort key makes the order total. Without it, rows equal in value
        // and `reached` could change places between two queries, and a player could show up on two
        // pages or on none.
        Sql::Statement s = db_->Prepare(
            "SELECT s.player_id, p.display_name, s.value, s.verified FROM statistics s JOIN players p ON "
            "p.id = "
            "s.player_id "
            "WHERE s.name = ? ORDER BY s.value DESC, s.reached ASC, s.player_id ASC LIMIT ? OFFSET ?");
        s.Bind(1, statistic).Bind(2, count).Bind(3, start);
        // Positions continue from the offset: start 20 with three rows gives 20, 21 and 22. Tied
        // players still get different positions.
        int position = start;
        while (s.Step())
            reply.leaderboard.push_back(
                {position++, s.Text(0), s.Text(1), static_cast<std::int32_t>(s.Int(2)), s.Int(3) != 0});
    } catch (const Sql::Error& e) {
        return Fail(StorageFailure("reading the leaderboard", e));
    }
    return reply;
}

// Items come in the order they were granted, by `seq`. A player without rows, known or not, gets
// an empty inventory and no currencies.
Outcome<Engine::Backend::GetUserInventoryResult> BackendStore::Inventory(const std::string& playerId) {
    if (!Usable()) return Fail(UnusableFailure());
    Engine::Backend::GetUserInventoryResult result;
    try {
        Sql::Statement items = db_->Prepare(std::string("SELECT ") + kInventoryColumns +
                                            " FROM inventory WHERE player_id = ? ORDER BY seq");
        items.Bind(1, playerId);
        while (items.Step()) result.inventory.push_back(ReadInstance(items));
        Sql::Statement money =
            db_->Prepare("SELECT code, amount FROM currencies WHERE player_id = ? ORDER BY code");
        money.Bind(1, playerId);
        while (money.Step()) {
            // Balances are stored in 64 bits but reported in 32. A balance of 3,000,000,000 is
            // shown as 2,147,483,647, where a plain cast would turn it negative; the stored amount
            // is unaffected.
            const auto amount = money.Int(1);
            result.virtualCurrency[money.Text(0)] = static_cast<std::int32_t>(
                std::min<std::int64_t>(amount, std::numeric_limits<std::int32_t>::max()));
        }
    } catch (const Sql::Error& e) {
        return Fail(StorageFailure("reading the inventory", e));
    }
    return result;
}

// Adds the row and returns the same data as a record, without charging anything. It must run
// inside the caller's transaction, and the caller must return without committing when it fails, or
// its own earlier writes would be kept without an item.
Outcome<InventoryRecord> BackendStore::InsertInstance(const std::string& playerId,
                                                      const Engine::Backend::CatalogRecord& item,
                                                      const std::string& currency, std::uint32_t price) {
    auto id = RandomHex(8);
    if (!id) return Fail(Failure{ErrorCode::ServiceUnavailable, "Backend unavailable", "no random source"});
    InventoryRecord out;
    out.itemId = item.itemId;
    out.itemInstanceId = *id;
    out.itemClass = item.itemClass;
    out.catalogVersion = item.catalogVersion;
    out.displayName = item.displayName;
    out.remainingUses = item.usageCount;
    out.unitCurrency = currency;
    out.unitPrice = price;
    out.purchaseDate = clock_();
    Sql::Statement s = db_->Prepare(
        "INSERT INTO inventory (instance_id, player_id, item_id, item_class, catalog_version, display_name, "
        "remaining_uses, unit_currency, unit_price, purchased) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, out.itemInstanceId).Bind(2, playerId).Bind(3, out.itemId).Bind(4, out.itemClass);
    s.Bind(5, out.catalogVersion).Bind(6, out.displayName);
    // An item without a usage count is stored as NULL and can never be consumed. A count of 0
    // breaks the table's CHECK, and the resulting `Sql::Error` ends the caller's purchase or
    // redemption.
    if (out.remainingUses)
        s.Bind(7, *out.remainingUses);
    else
        s.BindNull(7);
    s.Bind(8, currency).Bind(9, price).Bind(10, out.purchaseDate);
    s.Run();
    return out;
}

// Players who own nothing are not in the map. An unusable store or a failed read also gives an
// empty map, so the caller cannot tell these from a store without items.
std::map<std::string, std::vector<InventoryRecord>> BackendStore::AllInventories() {
    std::map<std::string, std::vector<InventoryRecord>> out;
    if (!Usable()) return out;
    try {
        Sql::Statement items = db_->Prepare(std::string("SELECT ") + kInventoryColumns +
                                            ", player_id FROM inventory ORDER BY seq");
        while (items.Step()) out[items.Text(9)].push_back(ReadInstance(items));
    } catch (const Sql::Error&) {
        // Rows read before the error are dropped, so that a partial list is not taken for the
        // whole.
        out.clear();
    }
    return out;
}

// Finds no row once `Consume` has used the instance up and deleted it. The answer is then rebuilt
// from `item`, the catalog record passed with the repeated request; uses, price, currency and
// purchase date keep the record's defaults.
InventoryRecord BackendStore::EarlierGrant(const std::string& instanceId,
                                           const Engine::Backend::CatalogRecord& item) {
    Sql::Statement s =
        db_->Prepare(std::string("SELECT ") + kInventoryColumns + " FROM inventory WHERE instance_id = ?");
    s.Bind(1, instanceId);
    if (s.Step()) return ReadInstance(s);
    InventoryRecord used;
    used.itemId = item.itemId;
    used.itemInstanceId = instanceId;
    used.itemClass = item.itemClass;
    used.catalogVersion = item.catalogVersion;
    used.displayName = item.displayName;
    return used;
}

Outcome<InventoryRecord> BackendStore::Purchase(const std::string& playerId,
                                                const Engine::Backend::CatalogRecord& item,
                                                const std::string& currency, std::uint32_t price,
                                                const std::string& idempotencyKey) {
    if (!Usable()) return Fail(UnusableFailure());
    try {
        Sql::Transaction txn(*db_);
        if (auto known = CheckPlayer(playerId); !known) return Fail(known.error());
        // Has to come before the charge, so that a repeated request costs nothing. Only player and
        // key are compared: the same key sent with another item still answers with the first
        // instance. Returning without `Commit` loses nothing, as nothing has been written yet.
        if (!idempotencyKey.empty()) {
            Sql::Statement seen = db_->Prepare(
                "SELECT instance_id FROM keyed_grants WHERE player_id = ? AND idempotency_key = ?");
            seen.Bind(1, playerId).Bind(2, idempotencyKey);
            if (seen.Step()) return EarlierGrant(seen.Text(0), item);
        }
        if (price > 0) {
            Sql::Statement balance =
                db_->Prepare("SELECT amount FROM currencies WHERE player_id = ? AND code = ?");
            balance.Bind(1, playerId).Bind(2, currency);
            // A player who never held this currency has no row, which counts as a balance of 0.
            const std::int64_t have = balance.Step() ? balance.Int(0) : 0;
            if (have < price)
                return Fail(Failure{ErrorCode::InsufficientFunds, "Insufficient funds",
                                    "'" + item.itemId + "' costs " + std::to_string(price) + " " + currency +
                                        "; the player has " + std::to_string(have)});
            // Check and debit share one transaction. With 120 in hand, a price of 50 leaves 70,
            // and a price of 150 was refused above. The CHECK on `amount` would reject a negative
            // balance as a last barrier.
            db_->Prepare("UPDATE currencies SET amount = amount - ? WHERE player_id = ? AND code = ?")
                .Bind(1, price)
                .Bind(2, playerId)
                .Bind(3, currency)
                .Run();
        }
        Outcome<InventoryRecord> record = InsertInstance(playerId, item, currency, price);
        // Leaves before `Commit`, so the debit above is not made permanent without an item.
        if (!record) return record;
        // Saved together with the debit and the instance. A retry therefore finds either the
        // complete purchase or no trace of it.
        if (!idempotencyKey.empty())
            db_->Prepare(
                   "INSERT INTO keyed_grants (player_id, idempotency_key, instance_id) VALUES (?, ?, ?)")
                .Bind(1, playerId)
                .Bind(2, idempotencyKey)
                .Bind(3, record->itemInstanceId)
                .Run();
        txn.Commit();
        return record;
    } catch (const Sql::Error& e) {
        return Fail(StorageFailure("saving the purchase", e));
    }
}

// Unlike `Purchase`, this takes nothing from the player's currencies: `currency` and `price` are
// only recorded with the instance.
Outcome<InventoryRecord> BackendStore::RedeemOrder(const std::string& playerId, const std::string& orderKey,
                                                   const Engine::Backend::CatalogRecord& item,
                                                   const std::string& currency, std::uint32_t price) {
    if (!Usable()) return Fail(UnusableFailure());
    try {
        Sql::Transaction txn(*db_);
        if (auto known = CheckPlayer(playerId); !known) return Fail(known.error());
        // Searches by order key alone, not by player, so that an order redeemed by somebody else
        // is found too. The LEFT JOIN keeps an order that has no instance recorded; its
        // `instance_id` is then NULL and the order is refused, even to its own redeemer.
        Sql::Statement seen = db_->Prepare(
            "SELECT o.player_id, i.instance_id FROM redeemed_orders o "
            "LEFT JOIN redeemed_instances i ON i.order_key = o.order_key WHERE o.order_key = ?");
        seen.Bind(1, orderKey);
        if (seen.Step()) {
            // Its redeemer may have lost the answer: the same grant again. Anybody else is refused.
            if (seen.Text(0) == playerId && !seen.IsNull(1)) return EarlierGrant(seen.Text(1), item);
            return Fail(Failure{ErrorCode::ReceiptAlreadyRedeemed, "Receipt already redeemed",
                                "store order '" + orderKey + "' has been redeemed before"});
        }
        // Must precede the insert into `redeemed_instances`, which refers to this row. The primary
        // key also stops a second redemption of the same order at the database.
        db_->Prepare(
               "INSERT INTO redeemed_orders (order_key, player_id, item_id, redeemed) VALUES (?, ?, ?, ?)")
            .Bind(1, orderKey)
            .Bind(2, playerId)
            .Bind(3, item.itemId)
            .Bind(4, clock_())
            .Run();
        Outcome<InventoryRecord> record = InsertInstance(playerId, item, currency, price);
        if (!record) return record;
        db_->Prepare("INSERT INTO redeemed_instances (order_key, instance_id) VALUES (?, ?)")
            .Bind(1, orderKey)
            .Bind(2, record->itemInstanceId)
            .Run();
        txn.Commit();
        return record;
    } catch (const Sql::Error& e) {
        return Fail(StorageFailure("saving the redemption", e));
    }
}

Outcome<Engine::Backend::ConsumeItemResult> BackendStore::Consume(const std::string& playerId,
                                                                  const std::string& instanceId,
                                                                  std::int32_t count) {
    if (!Usable()) return Fail(UnusableFailure());
    try {
        Sql::Transaction txn(*db_);
        // Matching on the owner as well means that another player's instance is reported as not
        // found, just like one that does not exist.
        Sql::Statement find = db_->Prepare(
            "SELECT item_id, remaining_uses FROM inventory WHERE instance_id = ? AND player_id = ?");
        find.Bind(1, instanceId).Bind(2, playerId);
        if (!find.Step())
            return Fail(Failure{ErrorCode::ItemInstanceNotFound, "Item instance not found",
                                "the player owns no item instance '" + instanceId + "'"});
        const std::string itemId = find.Text(0);
        if (find.IsNull(1))
            return Fail(Failure{ErrorCode::ItemNotConsumable, "Item cannot be consumed",
                                "'" + itemId + "' (instance '" + instanceId + "') is not a consumable item"});
        const std::int64_t uses = find.Int(1);
        if (count > uses)
            return Fail(Failure{ErrorCode::NotEnoughUses, "Not enough uses left",
                                "instance '" + instanceId + "' of '" + itemId + "' has " +
                                    std::to_string(uses) + " uses left; " + std::to_string(count) +
                                    " were to be consumed"});
        // With 5 uses, consuming 2 stores 3, and consuming all 5 deletes the row, since the table
        // does not accept 0. `keyed_grants` and `redeemed_instances` hold the instance id without
        // a foreign key, so they outlive the deletion and a repeated request can still be
        // recognised.
        const std::int64_t left = uses - count;
        if (left == 0)
            db_->Prepare("DELETE FROM inventory WHERE instance_id = ?").Bind(1, instanceId).Run();
        else
            db_->Prepare("UPDATE inventory SET remaining_uses = ? WHERE instance_id = ?")
                .Bind(1, left)
                .Bind(2, instanceId)
                .Run();
        txn.Commit();
        return Engine::Backend::ConsumeItemResult{instanceId, static_cast<std::int32_t>(left)};
    } catch (const Sql::Error& e) {
        return Fail(StorageFailure("saving the consumption", e));
    }
}

// Returns the balance after the change. A debit stops at 0 instead of failing: 30 with an amount
// of -50 becomes 0, and a first debit creates a row with 0. A caller that must refuse a shortfall
// needs a check like the one in `Purchase`.
Outcome<std::int64_t> BackendStore::AddCurrency(const std::string& playerId, const std::string& code,
                                                std::int64_t amount) {
    if (!Usable()) return Fail(UnusableFailure());
    try {
        Sql::Transaction txn(*db_);
        if (auto known = CheckPlayer(playerId); !known) return Fail(known.error());
        db_->Prepare(
               "INSERT INTO currencies (player_id, code, amount) VALUES (?1, ?2, MAX(?3, 0)) "
               "ON CONFLICT (player_id, code) DO UPDATE SET amount = MAX(amount + ?3, 0)")
            .Bind(1, playerId)
            .Bind(2, code)
            .Bind(3, amount)
            .Run();
        // Read back before the commit, so the answer is the balance this change produced and not
        // one that another connection has altered since.
        Sql::Statement read = db_->Prepare("SELECT amount FROM currencies WHERE player_id = ? AND code = ?");
        read.Bind(1, playerId).Bind(2, code);
        if (!read.Step())
            return Fail(Failure{ErrorCode::ServiceUnavailable, "Backend storage failed",
                                "the currency was not kept"});
        const std::int64_t now = read.Int(0);
        txn.Commit();
        return now;
    } catch (const Sql::Error& e) {
        return Fail(StorageFailure("changing the currency", e));
    }
}

}  // namespace Calvora::Services::BackendDetail
