/*
 * Maps environment values to names and back. Parsing compares the input with the output of the
 * naming function, so the names are spelled in one place only.
 */
#include "wallet/environment.h"

#include <cctype>
#include <string>

namespace ZinnetsSDK {

std::string_view EnvironmentName(Environment environment) {
    switch (environment) {
        case Environment::sandbox:
            return "sandbox";
        case Environment::development:
            return "development";
        case Environment::production:
            return "production";
    }
    return {};
}

std::optional<Environment> EnvironmentFromName(std::string_view name) {
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // Relies on the enumerators running from 0 without gaps. "Production" and "2" both match at i
    // = 2, while "02" and empty text match nothing.
    for (int i = 0; i < kEnvironmentCount; ++i) {
        const auto environment = static_cast<Environment>(i);
        if (lower == EnvironmentName(environment) || lower == std::to_string(i)) return environment;
    }
    return std::nullopt;
}

}  // namespace ZinnetsSDK
