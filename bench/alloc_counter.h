#pragma once
// Counts heap allocations made by this benchmark binary: every global operator new and malloc.
#include <cstdint>

namespace Bench {
std::uint64_t Allocations();
}
