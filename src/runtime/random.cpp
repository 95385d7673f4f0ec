// The engine's random source.
#include <random>

#include "platform/random.h"

namespace Engine::Random {

namespace {
// Built on first use with a fixed seed, so the draws repeat from run to run until InitState
// reseeds it.
std::mt19937& Generator() {
    static std::mt19937 generator(1);
    return generator;
}
}  // namespace

void InitState(std::uint32_t seed) {
    Generator().seed(seed);
}

int Range(int min, int maxExclusive) {
    // An empty or reversed range gives min without advancing the generator. The distribution
    // includes both ends, hence the minus one.
    if (maxExclusive <= min) return min;
    return std::uniform_int_distribution<int>(min, maxExclusive - 1)(Generator());
}

float Range(float min, float max) {
    if (max <= min) return min;
    return std::uniform_real_distribution<float>(min, max)(Generator());
}

float Value() {
    return Range(0.0f, 1.0f);
}

}  // namespace Engine::Random
