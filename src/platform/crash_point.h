#pragma once
// Named step boundaries at which a test can have the process end at once, as a kill would: with
// TRUNDLO_CRASH_AT=<name> (or <name>:<n>, the n-th pass) set, that pass through the point ends the
// process with status 86 and nothing flushed. Without the variable the points do nothing.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace Engine {

inline constexpr int kCrashPointStatus = 86;

inline void CrashPoint(std::string_view name) {
    struct Chosen {
        std::string name;
        long pass = 1;
    };
    static Chosen chosen = [] {
        Chosen c;
        const char* text = std::getenv("TRUNDLO_CRASH_AT");
        if (!text) return c;
        c.name = text;
        if (const auto colon = c.name.find(':'); colon != std::string::npos) {
            c.pass = std::strtol(c.name.c_str() + colon + 1, nullptr, 10);
            c.name.resize(colon);
        }
        return c;
    }();
    if (chosen.name.empty() || name != chosen.name) return;
    if (--chosen.pass <= 0) ::_exit(kCrashPointStatus);
}

}  // namespace Engine
