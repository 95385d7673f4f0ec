#pragma once
// What a headless run reports at its end, as one JSON line.
#include <cstdint>
#include <string>

namespace Calvora::App {

struct RunSummary {
    std::uint32_t seed = 0;
    std::int64_t frames = 0;
    float km = 0;
    int coins = 0;
    int score = 0;
    std::string state;
};

// Reads the live game scene.
RunSummary CollectSummary(std::uint32_t seed, std::int64_t frames);
std::string ToJsonLine(const RunSummary& summary);

}  // namespace Calvora::App
