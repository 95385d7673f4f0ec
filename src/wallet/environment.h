#pragma once
// Which pair of wallet addresses (web site and REST API) the client talks to.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ZinnetsSDK {

enum class Environment : std::int32_t { sandbox = 0, development = 1, production = 2 };

inline constexpr int kEnvironmentCount = 3;

// "sandbox", "development", "production"; empty for a value outside the three.
std::string_view EnvironmentName(Environment environment);
// The name (any case) or its number "0" to "2".
std::optional<Environment> EnvironmentFromName(std::string_view name);

}  // namespace ZinnetsSDK
