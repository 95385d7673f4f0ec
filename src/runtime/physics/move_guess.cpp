// The guess of a transform-led body's next move.
#include "runtime/physics/move_guess.h"

#include <algorithm>
#include <cmath>

namespace Engine::detail {

namespace {

// The gap from x to the next float away from zero: no gap next to x is wider.
float Gap(float x) {
    const float a = std::fabs(x);
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) + 1) - a;
}

}  // namespace

bool MoveRange::See(float from, float at) {
    // `at` is the float nearest from + amount: the amount lies within half a gap of at - from.
    // Doubles hold these bounds exactly.
    const double move = static_cast<double>(at) - static_cast<double>(from);
    const double half = static_cast<double>(Gap(at)) / 2;
    const double low = move - half;
    const double high = move + half;
    if (!std::isfinite(low) || !std::isfinite(high)) {
        // At the ends of the float range the move itself is the best guess.
        low_ = high_ = move;
        known_ = false;
        return true;
    }
    if (!known_ || high_ < low || high < low_) {
        low_ = low;
        high_ = high;
        known_ = true;
        return true;
    }
    if (low_ >= low && high_ <= high) return false;
    low_ = std::max(low_, low);
    high_ = std::min(high_, high);
    return true;
}

void MoveRange::Merge(const MoveRange& other) {
    if (!other.known_) return;
    if (known_ && other.low_ <= high_ && low_ <= other.high_) {
        low_ = std::max(low_, other.low_);
        high_ = std::min(high_, other.high_);
    } else {
        *this = other;
    }
}

}  // namespace Engine::detail
