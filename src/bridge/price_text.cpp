/*
 * Builds price texts from store or catalog figures and reads a pack's Zinnets out of its JSON.
 * Nothing here fails loudly: input that can't be used ends as an empty text or 0.
 */
#include "bridge/price_text.h"

#include <array>
#include <utility>

#include "platform/json.h"

namespace Calvora {

namespace {
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kSymbols{{
    {"USD", "$"},
    {"EUR", "\xE2\x82\xAC"},
    {"GBP", "\xC2\xA3"},
    {"JPY", "\xC2\xA5"},
    {"INR", "\xE2\x82\xB9"},
    {"AUD", "A$"},
    {"CAD", "CA$"},
    {"BRL", "R$"},
}};
}  // namespace

std::string StorePriceText(std::string_view isoCurrencyCode, std::string_view localizedPrice) {
    if (localizedPrice.empty()) return {};
    for (const auto& [code, symbol] : kSymbols)
        if (code == isoCurrencyCode) return std::string(symbol) + std::string(localizedPrice);
    // Without this case an empty code would leave a stray space before the price.
    if (isoCurrencyCode.empty()) return std::string(localizedPrice);
    return std::string(isoCurrencyCode) + " " + std::string(localizedPrice);
}

std::string MinorUnitsText(std::uint32_t minorUnits) {
    const std::uint32_t cents = minorUnits % 100;
    // to_string writes no leading zero, so cents below 10 get theirs with the point: 1905 splits
    // into 19 and 5 and gives "19.05".
    return std::to_string(minorUnits / 100) + (cents < 10 ? ".0" : ".") + std::to_string(cents);
}

std::int64_t PackZinnets(const Engine::Backend::CatalogRecord& item) {
    const Engine::Result<Engine::Json::Value> data = Engine::Json::Value::Parse(item.customData);
    if (!data || !data->IsObject()) return 0;
    const std::optional<Engine::Json::Value> zinnets = data->Get("zinnets");
    return zinnets ? zinnets->AsInteger().value_or(0) : 0;
}

}  // namespace Calvora
