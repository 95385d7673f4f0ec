/*
 * NextDouble, Seed and, through Shuffle, RandomRange work on one generator created on first use,
 * so a seeded run repeats its later draws and picks; the Interpolate overloads keep no state.
 */
#include "world/util.h"

#include <algorithm>
#include <chrono>
#include <numeric>

namespace Calvora::Trundlo {

std::mt19937_64& Util::_random() {
    static std::mt19937_64 generator(
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return generator;
}

double Util::NextDouble() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(_random());
}

void Util::Seed(std::uint64_t seed) {
    _random().seed(seed);
}

std::optional<std::vector<int>> Util::RandomRange(int min, int max, int count) {
    if (min >= max) return std::nullopt;
    // The whole range is built and shuffled before cutting, so the cost follows max - min, not
    // count: min 2, max 6, count 2 shuffles 2, 3, 4, 5 and keeps the first two.
    std::vector<int> all(static_cast<std::size_t>(max - min));
    std::iota(all.begin(), all.end(), min);
    Shuffle(all);
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), all.size());
    all.resize(take);
    return all;
}

float Util::Interpolate(float input, float inputMin, float inputMax, float outputMin, float outputMax) {
    return (input - inputMin) * (outputMax - outputMin) / (inputMax - inputMin) + outputMin;
}

float Util::Interpolate(float input, float inputMin, float inputMax) {
    return (input - inputMin) / (inputMax - inputMin);
}

}  // namespace Calvora::Trundlo
