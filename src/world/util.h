#pragma once
// Shared helpers: a process-wide generator apart from the engine's random source, an in-place
// shuffle, a pick of distinct integers and a linear remap.
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace Calvora::Trundlo {

class Util {
public:
    // Uniform doubles in [0, 1), time-seeded when first used unless seeded first.
    static double NextDouble();
    static void Seed(std::uint64_t seed);

    // Forward Fisher-Yates on the shared generator.
    template <class T>
    static void Shuffle(std::span<T> array) {
        const std::size_t n = array.size();
        std::size_t remaining = n;
        for (std::size_t j = 0; j < n; ++j) {
            const double r = NextDouble();
            std::size_t k = j + static_cast<std::size_t>(static_cast<double>(remaining) * r);
            if (k >= n) k = n - 1;
            std::swap(array[j], array[k]);
            --remaining;
        }
    }
    template <class T>
    static void Shuffle(std::vector<T>& array) {
        Shuffle(std::span<T>(array));
    }

    // Up to count distinct integers of [min, max) in random order; none when min >= max.
    static std::optional<std::vector<int>> RandomRange(int min, int max, int count);
    static float Interpolate(float input, float inputMin, float inputMax, float outputMin, float outputMax);
    static float Interpolate(float input, float inputMin, float inputMax);

private:
    static std::mt19937_64& _random();
};

}  // namespace Calvora::Trundlo
