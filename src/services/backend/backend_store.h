#pragma once
// The local backend's data on SQLite (backend.db, 0600): players and their login ids, profiles,
// statistics, inventories, virtual currencies and redeemed store orders. Calls are synchronous; the
// client in front of it makes them look remote. Every change runs in one SQL transaction.
//
// Login ids are stored only as SHA-256 digests, since whoever knows a device id can sign in with it.
// Session tickets live in memory: a new process signs in again.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "runtime/sql/database.h"
#include "services/backend/backend_rules.h"

namespace Calvora::Services::BackendDetail {

enum class LoginKind { Device, Custom };

class BackendStore {
public:
    // An empty folder keeps the data in memory. `clock` answers Unix seconds.
    BackendStore(const std::filesystem::path& folder, std::function<std::int64_t()> clock);
    ~BackendStore();
    BackendStore(const BackendStore&) = delete;
    BackendStore& operator=(const BackendStore&) = delete;

    // False when the file could not be opened or set up; every call then fails ServiceUnavailable.
    bool Usable() const { return db_.has_value(); }
    const std::string& OpenError() const { return openError_; }
    static constexpr const char* kFileName = "backend.db";

    Outcome<Engine::Backend::LoginResult> Login(LoginKind kind, const std::string& id, bool createAccount);
    // The player a ticket of this process belongs to.
    std::optional<std::string> PlayerOfTicket(const std::string& ticket) const;

    Outcome<Engine::Backend::PlayerProfileRecord> Profile(const std::string& playerId);
    Outcome<> SetDisplayName(const std::string& playerId, const std::string& name);

    Outcome<std::vector<Engine::Backend::StatisticValue>> Statistics(const std::string& playerId,
                                                                     const std::vector<std::string>& names);
    // The value named `verifiedStatistic` is kept as verified, every other one as unverified.
    Outcome<> UpdateStatistics(const std::string& playerId,
                               const std::vector<Engine::Backend::StatisticValue>& values,
                               const std::string& verifiedStatistic = "");
    Outcome<Engine::Backend::LeaderboardReply> Leaderboard(const std::string& statistic, int start,
                                                           int count);

    Outcome<Engine::Backend::GetUserInventoryResult> Inventory(const std::string& playerId);
    // Charges `price` of `currency` (nothing when 0) and adds one instance of the item; with a key,
    // once per key and player: a repeat answers the first grant.
    Outcome<Engine::Backend::InventoryRecord> Purchase(const std::string& playerId,
                                                       const Engine::Backend::CatalogRecord& item,
                                                       const std::string& currency, std::uint32_t price,
                                                       const std::string& idempotencyKey = "");
    // Adds one instance of the item for a store order, once per order key across all players; the
    // player who redeemed it is answered with the first grant again.
    Outcome<Engine::Backend::InventoryRecord> RedeemOrder(const std::string& playerId,
                                                          const std::string& orderKey,
                                                          const Engine::Backend::CatalogRecord& item,
                                                          const std::string& currency, std::uint32_t price);
    Outcome<Engine::Backend::ConsumeItemResult> Consume(const std::string& playerId,
                                                        const std::string& instanceId, std::int32_t count);

    // Local tooling: every player's inventory, by player id.
    std::map<std::string, std::vector<Engine::Backend::InventoryRecord>> AllInventories();

    // Local tooling: credits (or, negative, debits) a player's virtual currency.
    Outcome<std::int64_t> AddCurrency(const std::string& playerId, const std::string& code,
                                      std::int64_t amount);

private:
    void AddVerifiedColumn();
    static Failure StorageFailure(const char* what, const Engine::Sql::Error& error);
    Failure UnusableFailure() const;
    // PlayerNotFound unless the player exists.
    Outcome<> CheckPlayer(const std::string& playerId);
    // The grant recorded as instance `instanceId`: as it stands, or as granted when used up since.
    Engine::Backend::InventoryRecord EarlierGrant(const std::string& instanceId,
                                                  const Engine::Backend::CatalogRecord& item);
    Outcome<Engine::Backend::InventoryRecord> InsertInstance(const std::string& playerId,
                                                             const Engine::Backend::CatalogRecord& item,
                                                             const std::string& currency,
                                                             std::uint32_t price);

    std::optional<Engine::Sql::Database> db_;
    std::string openError_;
    std::function<std::int64_t()> clock_;
    std::map<std::string, std::string> tickets_;  // ticket -> player id
};

}  // namespace Calvora::Services::BackendDetail
