/*
 * Gathers four money records of one data folder into a single JSON object and prints it as one
 * line on standard output. Four readers, one for each record, return either JSON or a failure
 * text, and share nothing with each other. Each looks for its file on disk before opening it, so a
 * record that was never written counts as empty and not as an error. PrintLedger joins the
 * results, and one failed reader does not keep the others from being shown.
 */
#include "trundlo/ledger.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <iostream>

#include "platform/result.h"
#include "runtime/money/journal_file.h"
#include "services/backend/backend_store.h"
#include "services/store/store_orders.h"
#include "services/wallet_emulator/wallet_ledger.h"

namespace Calvora::App {

namespace {
using nlohmann::json;

// With no file the list is empty and the read succeeds; a file that is there but not usable fails
// with the store's own reason.
Engine::Result<json> StorePurchases(const std::filesystem::path& folder) {
    json list = json::array();
    if (!std::filesystem::exists(folder / Services::StoreOrders::kFileName)) return list;
    Services::StoreOrders orders(folder);
    if (!orders.Usable()) return Engine::Fail(orders.OpenError());
    for (const Services::StoreOrder& o : orders.All())
        list.push_back({{"order", o.orderId},
                        {"product", o.productId},
                        {"price_minor", o.priceMinor},
                        {"currency", o.currency},
                        {"state", o.state},
                        {"created_ms", o.created}});
    return list;
}

// Stands in both for a missing journal and for an unreadable one, so both keys are there in either
// case. The explicit arrays make an empty side print as [] and not as null.
json EmptyJournal() {
    return {{"open", json::array()}, {"closed", json::array()}};
}

Engine::Result<json> Journal(const std::filesystem::path& folder) {
    json journal = EmptyJournal();
    if (!std::filesystem::exists(folder / Engine::JournalFile::kFileName)) return journal;
    Engine::JournalFile file(folder);
    if (!file.Usable()) return Engine::Fail(file.OpenError());
    for (const Engine::MoneyJournal::Entry& e : file.Entries(false)) {
        json entry = {{"key", e.key},       {"kind", e.kind},    {"product", e.product},
                      {"amount", e.amount}, {"step", e.step},    {"instance", e.instance},
                      {"tx", e.tx},         {"opened", e.opened}};
        // Only a closed entry carries "outcome" and "closed"; an open one lacks the keys
        // altogether.
        if (!e.IsOpen()) {
            entry["outcome"] = e.outcome;
            entry["closed"] = e.closed;
        }
        journal[e.IsOpen() ? "open" : "closed"].push_back(std::move(entry));
    }
    return journal;
}

Engine::Result<json> Inventories(const std::filesystem::path& folder) {
    json players = json::object();
    if (!std::filesystem::exists(folder / Services::BackendDetail::BackendStore::kFileName)) return players;
    Services::BackendDetail::BackendStore store(folder, [] { return std::int64_t{0}; });
    if (!store.Usable()) return Engine::Fail(store.OpenError());
    for (const auto& [player, items] : store.AllInventories()) {
        json list = json::array();
        for (const Engine::Backend::InventoryRecord& r : items) {
            json item = {{"item", r.itemId}, {"instance", r.itemInstanceId}, {"currency", r.unitCurrency}};
            // No "uses" key means the item has no count of uses, which differs from a count of 0.
            if (r.remainingUses) item["uses"] = *r.remainingUses;
            list.push_back(std::move(item));
        }
        players[player] = std::move(list);
    }
    return players;
}

// Ledger is given no usable check as the other records are: a failure to open or read arrives as
// an exception, and the catch below turns it into a failed result. A missing file gives null.
Engine::Result<json> Wallet(const std::filesystem::path& folder) {
    const auto file = folder / "wallet.db";
    if (!std::filesystem::exists(file)) return json(nullptr);
    try {
        Services::WalletDetail::Ledger ledger(file);
        json accounts = json::array();
        // With accounts "" holding 500, "a" holding 30 and "b" holding 20, the balance is 50,
        // while all three are still listed.
        std::int64_t balance = 0;
        for (const auto& a : ledger.AllAccounts()) {
            // The app's own account pays awards and is paid by transfers; the player's are the rest.
            if (!a.userId.empty()) balance += a.zinnets;
            accounts.push_back({{"address", a.address}, {"user", a.userId}, {"zinnets", a.zinnets}});
        }
        json transactions = json::array();
        for (const auto& t : ledger.Transactions())
            transactions.push_back({{"tx", t.hash},
                                    {"kind", t.kind},
                                    {"from", t.fromAddress},
                                    {"to", t.toAddress},
                                    {"amount", t.amount},
                                    {"key", t.idempotencyKey}});
        return json{{"balance", balance}, {"accounts", accounts}, {"transactions", transactions}};
    } catch (const std::exception& e) {
        return Engine::Fail(e.what());
    }
}
}  // namespace

int PrintLedger(const std::filesystem::path& dataDir) {
    json errors = json::array();
    // A record that cannot be read shows as empty, and why is listed under "errors", in order.
    const auto shown = [&errors](Engine::Result<json> read, json unread) {
        if (read) return *std::move(read);
        errors.push_back(read.error());
        return unread;
    };
    // The braces evaluate their entries from left to right, so errors run store, journal,
    // inventory, wallet. The store and the wallet have subfolders of their own; the other two are
    // read from the data folder itself.
    json ledger = {{"data", dataDir.string()},
                   {"store", shown(StorePurchases(dataDir / "store"), json::array())},
                   {"journal", shown(Journal(dataDir), EmptyJournal())},
                   {"inventory", shown(Inventories(dataDir), json::object())},
                   {"wallet", shown(Wallet(dataDir / "wallet"), nullptr)}};
    // Added only after a failure. A wallet of null with no "errors" means there is no wallet file;
    // an unreadable one prints null too, but with its reason here and exit code 1.
    if (!errors.empty()) ledger["errors"] = errors;
    std::cout << ledger.dump() << std::endl;
    return errors.empty() ? 0 : 1;
}

}  // namespace Calvora::App
