#pragma once
// The journal of money in flight: one entry per purchase, award or paid continue, written before
// each step that moves money and closed only once the other side has confirmed it. It lives in the
// data folder (money.db), so a run that ends halfway can be finished by the next one. Each write is
// durable or absent, never half.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Engine::MoneyJournal {

struct Entry {
    // Unique: the store's order id for a pack, a key made for a Zinnets payment.
    std::string key;
    // "pack" (real money for Zinnets), "item" (Zinnets for an item), "continue" (Zinnets for a life).
    std::string kind;
    std::string product;
    // Zinnets credited (pack) or paid (item, continue).
    std::int64_t amount = 0;
    // The next step to take.
    std::string step;
    // The backend item instance the entry is about, once known.
    std::string instance;
    // The wallet transaction of the entry's payment or award, once known.
    std::string tx;
    // JSON text a replay needs, such as a pack's receipt.
    std::string data;
    // Empty while open; how the entry closed.
    std::string outcome;
    std::int64_t opened = 0;  // Unix seconds
    std::int64_t closed = 0;

    bool IsOpen() const { return outcome.empty(); }
};

// Writes `entry` unless its key is known already; answers the entry as stored. Empty when the
// journal cannot be written.
std::optional<Entry> Open(const Entry& entry);
// Writes the step, instance, tx and data of an open entry; false when it is closed, unknown or the
// journal cannot be written.
bool Update(const Entry& entry);
bool Close(const std::string& key, const std::string& outcome);
std::optional<Entry> Find(const std::string& key);
// In the order they were opened.
std::vector<Entry> Entries(bool openOnly);

}  // namespace Engine::MoneyJournal
