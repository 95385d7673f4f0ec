#pragma once
// The engine's random source, separate from any component's own generator; seedable for
// reproducible runs.
#include <cstdint>

namespace Engine::Random {

void InitState(std::uint32_t seed);
// Integers in [min, maxExclusive); min when the range is empty.
int Range(int min, int maxExclusive);
// Floats in [min, max].
float Range(float min, float max);
float Value();

}  // namespace Engine::Random
