#pragma once
// The local store's record of every purchase it charged, in purchases.db in its data folder: order
// id, product, price in minor units, currency, receipt and state. A purchase is written as pending
// before the game hears of it, so a charge is never made without a record, and moves to confirmed
// (the game delivered it) or refunded (the game refused it) once, never back.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/sql/database.h"

namespace Calvora::Services {

struct StoreOrder {
    std::string orderId;
    std::string productId;
    std::uint32_t priceMinor = 0;
    std::string currency;
    std::string receipt;
    std::string state;         // "pending", "confirmed", "refunded"
    std::int64_t created = 0;  // Unix milliseconds
};

class StoreOrders {
public:
    // An empty folder keeps the record in memory.
    explicit StoreOrders(const std::filesystem::path& folder);
    ~StoreOrders();
    StoreOrders(const StoreOrders&) = delete;
    StoreOrders& operator=(const StoreOrders&) = delete;

    static constexpr const char* kFileName = "purchases.db";
    bool Usable() const { return db_.has_value(); }
    const std::string& OpenError() const { return error_; }

    // Records a new pending order; false when it cannot be written or the id is taken.
    bool AddPending(const StoreOrder& order);
    // Moves a pending order to `state`; false when it is not pending.
    bool Decide(const std::string& orderId, const std::string& state);
    std::vector<StoreOrder> All();
    std::vector<StoreOrder> Pending();

private:
    std::vector<StoreOrder> Where(const char* condition);
    std::optional<Engine::Sql::Database> db_;
    std::string error_;
};

}  // namespace Calvora::Services
