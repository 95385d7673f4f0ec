/*
 * Stands in for an ads network with objects that load, show and raise events like real ads. An
 * ad's LoadAd puts it in a queue; Update answers it in a later frame, and its Show then brings up
 * the banner strip or the full-screen overlay. The strip is shared by all banners, and the overlay
 * carries one ad at a time. Ads belong to the callers that asked for them: LocalAds holds them
 * weakly, except the one on the overlay. Ads reach back only through Owner, which turns null once
 * the component is destroyed.
 */
#include "services/ads/local_ads.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/ui.h"

namespace Calvora::Services {

namespace A = Engine::Ads;

namespace {
// Under the game's pause overlay (9500) and the popups (10000), whose backdrops dim it with the
// rest of the scene; the full-screen ads cover everything.
constexpr int kBannerSortingOrder = 9000;
constexpr int kOverlaySortingOrder = 30000;

// A placement stretched over the whole parent.
Engine::UI::Placement Fill() {
    Engine::UI::Placement placement;
    placement.stretch = true;
    return placement;
}
}  // namespace

// What every local ad shares: its state and the way its events are raised.
struct LocalAds::Ad {
    enum class Kind { Banner, Interstitial, Rewarded };

    // Takes a weak hold on the owner's life token, so an ad that outlives the component can tell
    // that it is gone.
    Ad(Kind k, LocalAds& owner) : kind(k), owner_(&owner), ownerLife_(owner.life_) {}
    virtual ~Ad() = default;

    // Ask for this at each use and test it; the raw pointer alone says nothing about whether the
    // owner still lives.
    LocalAds* Owner() const { return ownerLife_.expired() ? nullptr : owner_; }

    virtual void RaiseLoaded() = 0;
    virtual void RaiseFailed(const std::string& message) = 0;
    virtual void RaiseOpening() {}
    virtual void RaiseEarned() {}
    virtual void RaiseClosed() {}

    const Kind kind;
    bool loaded = false;
    bool destroyed = false;
    bool visible = false;  // banners: shown rather than hidden

private:
    LocalAds* owner_;
    std::weak_ptr<int> ownerLife_;
};

namespace {

// Must be created through make_shared, since LoadAd calls shared_from_this. Show may come before
// the load is answered: the wish is kept in visible, and the strip appears once loaded is set as
// well.
class LocalBanner final : public A::BannerView,
                          public LocalAds::Ad,
                          public std::enable_shared_from_this<LocalBanner> {
public:
    explicit LocalBanner(LocalAds& owner) : Ad(Kind::Banner, owner) {}
    void LoadAd(const A::AdRequest&) override {
        if (destroyed) return;
        if (LocalAds* o = Owner()) o->QueueLoad(shared_from_this());
    }
    void Show() override { SetVisible(true); }
    void Hide() override { SetVisible(false); }
    void Destroy() override {
        // Set first, so that SetVisible and any later Show leave the banner hidden.
        destroyed = true;
        SetVisible(false);
    }
    void RaiseLoaded() override {
        loaded = true;
        OnAdLoaded.Raise(this, {});
        // Comes after the handlers, so a Hide or Destroy made in one of them is already counted.
        if (LocalAds* o = Owner()) o->RefreshBanner();
    }
    void RaiseFailed(const std::string& message) override { OnAdFailedToLoad.Raise(this, {message}); }

private:
    void SetVisible(bool v) {
        visible = v && !destroyed;
        if (LocalAds* o = Owner()) o->RefreshBanner();
    }
};

// Loaded is the ticket for one showing: the answer to a load sets it, and ShowOverlay takes it
// back, so another showing needs another LoadAd.
class LocalInterstitial final : public A::InterstitialAd,
                                public LocalAds::Ad,
                                public std::enable_shared_from_this<LocalInterstitial> {
public:
    explicit LocalInterstitial(LocalAds& owner) : Ad(Kind::Interstitial, owner) {}
    void LoadAd(const A::AdRequest&) override {
        if (destroyed) return;
        if (LocalAds* o = Owner()) o->QueueLoad(shared_from_this());
    }
    bool IsLoaded() const override { return loaded && !destroyed; }
    void Show() override {
        if (!IsLoaded()) return;
        if (LocalAds* o = Owner()) o->ShowOverlay(shared_from_this());
    }
    void Destroy() override {
        destroyed = true;
        loaded = false;
    }
    void RaiseLoaded() override {
        loaded = true;
        OnAdLoaded.Raise(this, {});
    }
    void RaiseFailed(const std::string& message) override { OnAdFailedToLoad.Raise(this, {message}); }
    void RaiseOpening() override { OnAdOpening.Raise(this, {}); }
    void RaiseClosed() override { OnAdClosed.Raise(this, {}); }
};

// Differs from the interstitial in raising an earned event, which EndOverlay asks for only when
// the ad ran its full time.
class LocalRewarded final : public A::RewardedAd,
                            public LocalAds::Ad,
                            public std::enable_shared_from_this<LocalRewarded> {
public:
    explicit LocalRewarded(LocalAds& owner) : Ad(Kind::Rewarded, owner) {}
    void LoadAd(const A::AdRequest&) override {
        if (LocalAds* o = Owner()) o->QueueLoad(shared_from_this());
    }
    bool IsLoaded() const override { return loaded; }
    void Show() override {
        if (!IsLoaded()) return;
        if (LocalAds* o = Owner()) o->ShowOverlay(shared_from_this());
    }
    void RaiseLoaded() override {
        loaded = true;
        OnAdLoaded.Raise(this, {});
    }
    void RaiseFailed(const std::string& message) override { OnAdFailedToLoad.Raise(this, {message}); }
    void RaiseOpening() override { OnAdOpening.Raise(this, {}); }
    void RaiseEarned() override { OnUserEarnedReward.Raise(this, {"Continue", 1}); }
    void RaiseClosed() override { OnAdClosed.Raise(this, {}); }
};

}  // namespace

LocalAds::LocalAds() = default;

LocalAds::~LocalAds() {
    // Clears the registration only if it is still this object's, so a client registered later
    // stays in place.
    if (A::DefaultClient() == this) A::SetDefaultClient(nullptr);
}

void LocalAds::Awake() {
    A::SetDefaultClient(this);
    namespace UI = Engine::UI;

    bannerCanvas_ = UI::CreateCanvas("AdBanner", kBannerSortingOrder);
    bannerCanvas_->DontDestroyOnLoad();
    UI::Image* strip =
        UI::CreateImage(bannerCanvas_, "Banner",
                        {.anchor = {0.5f, 1}, .position = {}, .size = {1280, 70}, .pivot = {0.5f, 1}}, {},
                        {0.95f, 0.95f, 0.9f, 1});
    UI::CreateText(&strip->gameObject(), "Text", "Advertisement", Fill(), 34, {0.2f, 0.2f, 0.2f, 1});
    // Both canvases are built once and start hidden; from here on they are only switched on and
    // off.
    bannerCanvas_->SetActive(false);

    overlayCanvas_ = UI::CreateCanvas("AdOverlay", kOverlaySortingOrder);
    overlayCanvas_->DontDestroyOnLoad();
    // Catches every pointer so nothing under the ad is pressed.
    UI::CreateImage(overlayCanvas_, "Background", Fill(), {}, {0.05f, 0.05f, 0.1f, 0.96f});
    overlayTitle_ =
        UI::CreateText(overlayCanvas_, "Title", "", {.position = {0, -60}, .size = {1400, 200}}, 96);
    overlayTime_ =
        UI::CreateText(overlayCanvas_, "Time", "", {.position = {0, 120}, .size = {1400, 100}}, 48);
    closeButton_ =
        UI::CreateButton(overlayCanvas_, "Close", "Close",
                         {.anchor = {1, 0}, .position = {-40, 40}, .size = {240, 110}, .pivot = {1, 0}}, {},
                         {0.8f, 0.8f, 0.8f, 1});
    // Closing early goes through the same ending as running out of time, but with false, so no
    // reward is raised.
    closeButton_->onClick.AddListener([this] { EndOverlay(false); });
    overlayCanvas_->SetActive(false);
}

void LocalAds::OnDestroy() {
    if (A::DefaultClient() == this) A::SetDefaultClient(nullptr);
    // Dropping the only strong reference expires every ad's weak one. Ads still held by callers
    // then get null from Owner, and their LoadAd and Show do nothing here.
    life_.reset();
    // A canvas may already have been destroyed on its own, hence the check before destroying it.
    for (Engine::GameObject* canvas : {bannerCanvas_, overlayCanvas_})
        if (canvas && !canvas->IsDestroyed()) Engine::Destroy(canvas);
    bannerCanvas_ = overlayCanvas_ = nullptr;
    closeButton_ = nullptr;
}

void LocalAds::Initialize(const std::string& appId) {
    appId_ = appId;
}

// Keeps a weak reference so that RefreshBanner can look at every living banner, and clears out
// expired ones on the way, which stops the list from growing with each new banner. The unit id,
// size and position have no effect on the strip.
std::shared_ptr<A::BannerView> LocalAds::CreateBanner(const std::string&, A::AdSize, A::AdPosition) {
    auto banner = std::make_shared<LocalBanner>(*this);
    std::erase_if(banners_, [](const std::weak_ptr<Ad>& b) { return b.expired(); });
    banners_.push_back(banner);
    return banner;
}

std::shared_ptr<A::InterstitialAd> LocalAds::CreateInterstitial(const std::string&) {
    return std::make_shared<LocalInterstitial>(*this);
}

std::shared_ptr<A::RewardedAd> LocalAds::CreateRewarded(const std::string&) {
    return std::make_shared<LocalRewarded>(*this);
}

void LocalAds::QueueLoad(const std::shared_ptr<Ad>& ad) {
    // Counted before the mode is looked at, so loads that will never be answered are included.
    ++loadsAsked_;
    ad->loaded = false;
    if (mode == Mode::NeverFill) return;
    // The frame number lets AnswerLoads hold the answer back until a later frame, giving the
    // caller time to add its handlers after LoadAd.
    pending_.push_back({ad, Engine::Time::FrameCount()});
}

void LocalAds::Update() {
    // Runs before the overlay check, so an ad shown from a loaded handler is already counted down
    // in this same frame.
    AnswerLoads();
    if (!shown_) return;
    shownFor_ += Engine::Time::UnscaledDeltaTime();
    // Rounded up for display: with 5 seconds in all and 1.2 gone, 3.8 are left and the text reads
    // "4 s". The lower bound keeps a long last frame from giving a negative number.
    const float left = std::max(0.0f, adSeconds - shownFor_);
    if (overlayTime_) overlayTime_->text = std::to_string(static_cast<int>(std::ceil(left))) + " s";
    if (shownFor_ >= adSeconds) EndOverlay(true);
}

void LocalAds::AnswerLoads() {
    // Only loads asked in an earlier frame; a handler asking again is answered next frame.
    const std::int64_t now = Engine::Time::FrameCount();
    std::vector<Pending> due;
    // Due loads are moved out of the queue before any event is raised, because a handler may call
    // LoadAd and so add to pending_ while it would still be walked.
    std::erase_if(pending_, [&](const Pending& p) {
        if (p.frame >= now) return false;
        due.push_back(p);
        return true;
    });
    for (const Pending& p : due) {
        const std::shared_ptr<Ad> ad = p.ad.lock();
        // The ad may have been released or destroyed since it asked, even by a handler earlier in
        // this loop; it then gets no event.
        if (!ad || ad->destroyed) continue;
        // The mode is read when the answer is given, so changing it also affects loads already
        // queued.
        if (mode == Mode::AlwaysFail)
            ad->RaiseFailed("No fill");
        else
            ad->RaiseLoaded();
    }
}

void LocalAds::ShowOverlay(const std::shared_ptr<Ad>& ad) {
    // A second ad shown while one is up is ignored and stays loaded, so it can be shown later.
    if (shown_ || !overlayCanvas_) return;
    shown_ = ad;
    shownFor_ = 0;
    ad->loaded = false;  // an ad is shown once
    overlayTitle_->text = ad->kind == Ad::Kind::Rewarded ? "Rewarded ad" : "Advertisement";
    overlayTime_->text = std::to_string(static_cast<int>(std::ceil(adSeconds))) + " s";
    overlayCanvas_->SetActive(true);
    // Raised last, when the overlay is fully set up, so a handler that asks for OverlayKind gets
    // the right answer.
    ad->RaiseOpening();
}

// The single way an overlay ends, by time or by the close button. The shared state is cleared
// before the events, so a handler can show the next ad at once; the earned event comes before the
// closed one.
void LocalAds::EndOverlay(bool ranToEnd) {
    if (!shown_) return;
    // Kept alive through its events, whatever the handlers do with their own reference.
    const std::shared_ptr<Ad> ad = std::move(shown_);
    shown_.reset();
    if (overlayCanvas_) overlayCanvas_->SetActive(false);
    if (ranToEnd && ad->kind == Ad::Kind::Rewarded) ad->RaiseEarned();
    ad->RaiseClosed();
}

// The strip is up while at least one living banner is loaded, visible and not destroyed, so hiding
// one banner does not hide it for another.
void LocalAds::RefreshBanner() {
    bool show = false;
    for (const std::weak_ptr<Ad>& b : banners_)
        if (const auto banner = b.lock(); banner && banner->loaded && banner->visible && !banner->destroyed)
            show = true;
    if (bannerCanvas_ && bannerCanvas_->ActiveSelf() != show) bannerCanvas_->SetActive(show);
}

bool LocalAds::BannerShowing() const {
    return bannerCanvas_ && bannerCanvas_->ActiveSelf();
}

// Banners never count here, since only ShowOverlay sets shown_.
std::string LocalAds::OverlayKind() const {
    if (!shown_) return {};
    return shown_->kind == Ad::Kind::Rewarded ? "Rewarded" : "Interstitial";
}

}  // namespace Calvora::Services
