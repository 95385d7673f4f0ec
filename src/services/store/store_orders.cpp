/*
 * Keeps the charged purchases in an SQL table and moves each from pending to its final state. The
 * constructor opens the database and keeps the reason when that fails; without a database the
 * other methods answer false or an empty list. SQL errors inside them are logged and give false or
 * a shortened list, so callers must look at the results.
 */
#include "services/store/store_orders.h"

#include "platform/log.h"
#include "runtime/money/durable_file.h"

namespace Calvora::Services {

namespace {
// `seq` keeps the order of recording, which the reads sort by. UNIQUE makes a second insert of the
// same order id fail.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS orders (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    order_id TEXT NOT NULL UNIQUE,
    product_id TEXT NOT NULL,
    price_minor INTEGER NOT NULL,
    currency TEXT NOT NULL,
    receipt TEXT NOT NULL,
    state TEXT NOT NULL CHECK (state IN ('pending', 'confirmed', 'refunded')),
    created INTEGER NOT NULL);
)sql";
}  // namespace

StoreOrders::StoreOrders(const std::filesystem::path& folder) {
    try {
        db_ = Engine::Sql::OpenDurable(folder, kFileName, kSchema);
    } catch (const Engine::Sql::Error& e) {
        error_ = e.what();
    }
}

StoreOrders::~StoreOrders() = default;

bool StoreOrders::AddPending(const StoreOrder& order) {
    if (!db_) return false;
    try {
        // The state is fixed to 'pending' in the statement; whatever `order.state` holds is
        // ignored.
        db_->Prepare(
               "INSERT INTO orders (order_id, product_id, price_minor, currency, receipt, state, created) "
               "VALUES (?, ?, ?, ?, ?, 'pending', ?)")
            .Bind(1, order.orderId)
            .Bind(2, order.productId)
            .Bind(3, order.priceMinor)
            .Bind(4, order.currency)
            .Bind(5, order.receipt)
            .Bind(6, order.created)
            .Run();
        return true;
    } catch (const Engine::Sql::Error& e) {
        Engine::Debug::LogError(std::string("Local store: purchase not recorded: ") + e.what());
        return false;
    }
}

bool StoreOrders::Decide(const std::string& orderId, const std::string& state) {
    if (!db_) return false;
    try {
        // The state condition makes the move one-way: refunding an order already confirmed changes
        // 0 rows and gives false. A state outside the table's CHECK list is an SQL error, also
        // false.
        db_->Prepare("UPDATE orders SET state = ? WHERE order_id = ? AND state = 'pending'")
            .Bind(1, state)
            .Bind(2, orderId)
            .Run();
        return db_->Changes() == 1;
    } catch (const Engine::Sql::Error& e) {
        Engine::Debug::LogError(std::string("Local store: purchase ") + orderId +
                                " not decided: " + e.what());
        return false;
    }
}

// `condition` is pasted into the SQL, so pass only fixed text. The selected columns follow the
// field order of StoreOrder, which the positional initialiser below relies on.
std::vector<StoreOrder> StoreOrders::Where(const char* condition) {
    std::vector<StoreOrder> out;
    if (!db_) return out;
    try {
        Engine::Sql::Statement all = db_->Prepare(
            std::string(
                "SELECT order_id, product_id, price_minor, currency, receipt, state, created FROM orders ") +
            condition + " ORDER BY seq");
        while (all.Step())
            out.push_back({all.Text(0), all.Text(1), static_cast<std::uint32_t>(all.Int(2)), all.Text(3),
                           all.Text(4), all.Text(5), all.Int(6)});
    } catch (const Engine::Sql::Error& e) {
        Engine::Debug::LogError(std::string("Local store: purchases not read: ") + e.what());
    }
    return out;
}

std::vector<StoreOrder> StoreOrders::All() {
    return Where("");
}

std::vector<StoreOrder> StoreOrders::Pending() {
    return Where("WHERE state = 'pending'");
}

}  // namespace Calvora::Services
