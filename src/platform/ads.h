#pragma once
// The ads client: a banner along an edge of the screen, a full-screen interstitial and a rewarded
// ad, each an object made by the process's client. An ad answers its load through its events in a
// later frame, never from inside LoadAd, so a handler that asks again cannot recurse. Every event
// hands its handlers the ad that raised it and the event's data.
#include <memory>
#include <string>
#include <vector>

#include "platform/event.h"

namespace Engine::Ads {

enum class AdSize { Banner };
enum class AdPosition { Top, Bottom };

// What one load asks for: the devices that only ever get test ads.
struct AdRequest {
    std::vector<std::string> testDevices;
    class Builder;
};

class AdRequest::Builder {
public:
    Builder& AddTestDevice(std::string deviceId) {
        request_.testDevices.push_back(std::move(deviceId));
        return *this;
    }
    AdRequest Build() const { return request_; }

private:
    AdRequest request_;
};

struct AdEventArgs {};
struct AdFailedToLoadEventArgs {
    std::string message;
};
struct Reward {
    std::string type;
    double amount = 0;
};

class BannerView;
class InterstitialAd;
class RewardedAd;

class BannerView {
public:
    virtual ~BannerView() = default;
    virtual void LoadAd(const AdRequest& request) = 0;
    // Shown only while loaded; a banner hidden before its load stays hidden.
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // The banner goes from the screen for good; its events no longer fire.
    virtual void Destroy() = 0;

    Event<BannerView*, const AdEventArgs&> OnAdLoaded;
    Event<BannerView*, const AdFailedToLoadEventArgs&> OnAdFailedToLoad;
    Event<BannerView*, const AdEventArgs&> OnAdLeavingApplication;
};

class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    virtual void LoadAd(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    // Over everything until closed; nothing happens unless loaded.
    virtual void Show() = 0;
    virtual void Destroy() = 0;

    Event<InterstitialAd*, const AdEventArgs&> OnAdLoaded;
    Event<InterstitialAd*, const AdFailedToLoadEventArgs&> OnAdFailedToLoad;
    Event<InterstitialAd*, const AdEventArgs&> OnAdOpening;
    Event<InterstitialAd*, const AdEventArgs&> OnAdClosed;
    Event<InterstitialAd*, const AdEventArgs&> OnAdLeavingApplication;
};

class RewardedAd {
public:
    virtual ~RewardedAd() = default;
    virtual void LoadAd(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    // Over everything; earns its reward when it runs to its end, then closes. Closed early, it
    // earns nothing.
    virtual void Show() = 0;

    Event<RewardedAd*, const AdEventArgs&> OnAdLoaded;
    Event<RewardedAd*, const AdFailedToLoadEventArgs&> OnAdFailedToLoad;
    Event<RewardedAd*, const AdEventArgs&> OnAdOpening;
    Event<RewardedAd*, const Reward&> OnUserEarnedReward;
    Event<RewardedAd*, const AdEventArgs&> OnAdClosed;
};

// Makes the ad objects of one application.
class Client {
public:
    virtual ~Client() = default;
    virtual void Initialize(const std::string& appId) = 0;
    virtual std::shared_ptr<BannerView> CreateBanner(const std::string& adUnitId, AdSize size,
                                                     AdPosition position) = 0;
    virtual std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) = 0;
    virtual std::shared_ptr<RewardedAd> CreateRewarded(const std::string& adUnitId) = 0;
};

namespace detail {
inline Client*& DefaultClientSlot() {
    static Client* client = nullptr;
    return client;
}
}  // namespace detail

// The process's ads client; not owned. A client being destroyed unsets itself.
inline void SetDefaultClient(Client* client) {
    detail::DefaultClientSlot() = client;
}
inline Client* DefaultClient() {
    return detail::DefaultClientSlot();
}

}  // namespace Engine::Ads
