#pragma once
// Prices as the shop shows them: a store price in its currency's usual form ("$0.99", "€4.99",
// "CHF 9.90"), and what a catalog item gives.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/backend.h"

namespace Calvora {

// The store's decimal price text with the symbol of its ISO 4217 currency in front, or the code
// and a space for a currency without a well-known symbol. Empty when the store gave no price.
std::string StorePriceText(std::string_view isoCurrencyCode, std::string_view localizedPrice);
// A price in minor units as a decimal with two places ("0.99"), for a product the store has not
// described.
std::string MinorUnitsText(std::uint32_t minorUnits);
// The Zinnets a pack credits, from its custom data ({"zinnets": n}); 0 for anything else.
std::int64_t PackZinnets(const Engine::Backend::CatalogRecord& item);

}  // namespace Calvora
