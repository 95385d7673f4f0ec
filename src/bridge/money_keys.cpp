/*
 * Fills journal entries, draws random keys and sorts failure texts into those worth another try
 * and those that are final. The functions share no state, so each can be called alone and in any
 * order.
 */
#include "bridge/money_keys.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <random>
#include <string_view>

namespace Calvora {

// The strings come in by value and are moved on, so a caller handing over temporaries pays for no
// copies.
Engine::MoneyJournal::Entry NewEntry(std::string key, std::string kind, std::string product,
                                     std::int64_t amount, std::string step) {
    Engine::MoneyJournal::Entry entry;
    entry.key = std::move(key);
    entry.kind = std::move(kind);
    entry.product = std::move(product);
    entry.amount = amount;
    entry.step = std::move(step);
    return entry;
}

std::string RandomKey() {
    // Not the engine's seeded source: seeded runs must not share keys, nor shift the game's draws.
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    // Each draw gives one digit of 4 bits, 128 bits in all.
    for (int i = 0; i < 32; ++i) key += kHex[device() % 16];
    return key;
}

bool MayPass(const std::string& error) {
    std::string text = error;
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    // Entries must be lower case, since they are sought in the lowered text. The space after a
    // status number keeps "5000" from matching "500 ". For example, "503 Service Unavailable" and
    // "401 Unauthorized" may pass, while "403 Forbidden" matches nothing here and is final.
    static constexpr std::array<std::string_view, 12> kPassing = {"connection refused",
                                                                  "timed out",
                                                                  "timeout",
                                                                  "couldn't connect",
                                                                  "could not connect",
                                                                  "no wallet client",
                                                                  "500 ",
                                                                  "502 ",
                                                                  "503 ",
                                                                  "504 ",
                                                                  "401 unauthorized",
                                                                  "connection"};
    return std::any_of(kPassing.begin(), kPassing.end(),
                       [&](std::string_view passing) { return text.find(passing) != std::string::npos; });
}

}  // namespace Calvora
