#pragma once
// Local ads: the ads client of a run without an ads network. A load is answered in a later frame
// (filled, failed, or never, by mode). A banner is a strip along the bottom of the screen; a shown
// interstitial or rewarded ad is an overlay over everything for `adSeconds` of unscaled time with a
// close button. A rewarded ad that runs to its end earns its reward and closes; closed early it
// earns nothing. The component registers itself as the process's ads client while it lives; its
// object and its canvases are kept across scene loads.
#include <memory>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/object.h"

namespace Engine::UI {
class Button;
class Text;
}  // namespace Engine::UI

namespace Calvora::Services {

class LocalAds : public Engine::Component, public Engine::Ads::Client {
public:
    enum class Mode {
        Fill,        // every load succeeds
        AlwaysFail,  // every load fails
        NeverFill,   // no load is ever answered
    };

    LocalAds();
    ~LocalAds() override;

    Mode mode = Mode::Fill;
    float adSeconds = 5;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    void Initialize(const std::string& appId) override;
    std::shared_ptr<Engine::Ads::BannerView> CreateBanner(const std::string& adUnitId,
                                                          Engine::Ads::AdSize size,
                                                          Engine::Ads::AdPosition position) override;
    std::shared_ptr<Engine::Ads::InterstitialAd> CreateInterstitial(const std::string& adUnitId) override;
    std::shared_ptr<Engine::Ads::RewardedAd> CreateRewarded(const std::string& adUnitId) override;

    // What the player sees.
    const std::string& AppId() const { return appId_; }
    bool BannerShowing() const;
    // "Interstitial" or "Rewarded" while an overlay is up, else empty.
    std::string OverlayKind() const;
    Engine::UI::Button* CloseButton() const { return closeButton_; }
    // Loads asked so far, every kind.
    int LoadsAsked() const { return loadsAsked_; }

    // Used by the ad objects.
    struct Ad;
    void QueueLoad(const std::shared_ptr<Ad>& ad);
    void ShowOverlay(const std::shared_ptr<Ad>& ad);
    void RefreshBanner();

private:
    void AnswerLoads();
    void EndOverlay(bool ranToEnd);

    std::string appId_;
    struct Pending {
        std::weak_ptr<Ad> ad;
        std::int64_t frame;
    };
    std::vector<Pending> pending_;
    std::vector<std::weak_ptr<Ad>> banners_;
    std::shared_ptr<Ad> shown_;
    float shownFor_ = 0;
    int loadsAsked_ = 0;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);

    Engine::GameObject* bannerCanvas_ = nullptr;
    Engine::GameObject* overlayCanvas_ = nullptr;
    Engine::UI::Text* overlayTitle_ = nullptr;
    Engine::UI::Text* overlayTime_ = nullptr;
    Engine::UI::Button* closeButton_ = nullptr;
};

}  // namespace Calvora::Services
