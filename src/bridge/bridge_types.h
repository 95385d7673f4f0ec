#pragma once
// The bridge's enumerations. A CurrencyType member's name is also the catalog's price code.
#include <cstdint>
#include <string_view>

namespace Calvora {

enum class LoginStatus : std::int32_t { None = 0, Started = 1, Success = 2, Fail = 3 };
enum class PurchaseStatus : std::int32_t { None = 0, Begin = 1, Success = 2, Fail = 3 };
enum class CurrencyType : std::int32_t { ZN = 0, RM = 1 };

std::string_view LoginStatusName(LoginStatus status);
std::string_view PurchaseStatusName(PurchaseStatus status);
// "ZN" or "RM": the code the catalog prices an item under.
std::string_view CurrencyTypeName(CurrencyType type);

}  // namespace Calvora
