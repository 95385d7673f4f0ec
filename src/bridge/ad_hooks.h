#pragma once
// Calls from the bridge into the ad manager, which sits above it. The ad manager installs its
// answer when it is created and removes it when it goes; until then there is no rewarded ad.
#include <functional>

namespace Calvora::AdHooks {

// Shows a loaded rewarded ad: `onRewardSuccess` runs when the player earned the reward,
// `onRewardFail` when the ad closed without one. False, and nothing shown, with no ad loaded.
inline std::function<bool(std::function<void()> onRewardSuccess, std::function<void()> onRewardFail)>
    ShowRewardAd;

inline bool CallShowRewardAd(std::function<void()> onRewardSuccess, std::function<void()> onRewardFail) {
    return ShowRewardAd && ShowRewardAd(std::move(onRewardSuccess), std::move(onRewardFail));
}

}  // namespace Calvora::AdHooks
