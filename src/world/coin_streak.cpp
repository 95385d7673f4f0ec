/*
 * Turns the time between coins into a pitch factor, where step 12 gives exp2(12/12) = 2.
 */
#include "world/coin_streak.h"

#include <algorithm>
#include <cmath>

namespace Calvora::Trundlo {

float CoinStreak::Next(double now) {
    // A game time earlier than the last coin's also starts a new run.
    const bool inRun = step_ >= 0 && now >= last_ && now - last_ <= kGapSeconds;
    step_ = inRun ? std::min(step_ + 1, kTopStep) : 0;
    last_ = now;
    return std::exp2(static_cast<float>(step_) / 12.0f);
}

}  // namespace Calvora::Trundlo
