// The wallet settings come from a file and from ZINNETS_* variables, both outside the program. An
// input is the file's text, then a NUL, then NAME=value lines for the variables. Whatever they hold,
// the settings either fail with a reason or give addresses the client can safely join paths to.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "wallet/zinnets_config.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckAddresses(const ZinnetsSDK::ZinnetsConfig& config) {
    Require(static_cast<int>(config.environment) >= 0 &&
            static_cast<int>(config.environment) < ZinnetsSDK::kEnvironmentCount);
    for (const auto& pair : config.addresses)
        for (const std::string* address : {&pair.site, &pair.api}) {
            if (address->empty()) continue;
            std::string lower;
            for (char c : *address)
                lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            Require(lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0);
            Require(address->back() != '/');
            for (unsigned char c : *address) Require(c > ' ' && c != 0x7f);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string json = input.substr(0, split);
    std::map<std::string, std::string> variables;
    if (split != std::string::npos) {
        std::size_t at = split + 1;
        while (at <= input.size()) {
            std::size_t end = input.find('\n', at);
            if (end == std::string::npos) end = input.size();
            const std::string line = input.substr(at, end - at);
            if (const std::size_t eq = line.find('='); eq != std::string::npos)
                variables[line.substr(0, eq)] = line.substr(eq + 1);
            at = end + 1;
        }
    }

    ZinnetsSDK::ZinnetsConfig config;
    if (const Engine::Status text = config.ApplyText("wallet.json", json)) {
        CheckAddresses(config);
    } else {
        Require(text.error().rfind("wallet.json: ", 0) == 0);
    }
    const auto getenv = [&](const char* name) -> const char* {
        auto it = variables.find(name);
        return it == variables.end() ? nullptr : it->second.c_str();
    };
    if (const Engine::Status environment = config.ApplyEnvironment(getenv))
        CheckAddresses(config);
    else
        Require(environment.error().rfind("ZINNETS_", 0) == 0);
    return 0;
}
