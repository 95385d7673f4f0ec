#pragma once
// What the bridge asks of the ad manager, which sits above it. The ad manager registers its
// implementation while it lives (platform/seam.h); without one there is no rewarded ad.
#include <functional>

#include "platform/seam.h"

namespace Calvora {

class RewardedAds {
public:
    virtual ~RewardedAds() = default;
    // Shows a loaded rewarded ad: `onRewardSuccess` runs when the player earned the reward,
    // `onRewardFail` when the ad closed without one. False, and nothing shown, with no ad loaded.
    virtual bool ShowRewardAd(std::function<void()> onRewardSuccess, std::function<void()> onRewardFail) = 0;
};
class NoRewardedAds final : public RewardedAds {
public:
    bool ShowRewardAd(std::function<void()>, std::function<void()>) override { return false; }
};
using RewardedAdsSeam = Engine::Seam<RewardedAds, NoRewardedAds>;

}  // namespace Calvora
