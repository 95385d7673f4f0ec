#pragma once
// Live popups and registered screens of one runtime. Popups live under a kept-across-loads canvas
// drawn over every other UI; the system holds the shown ones until they have hidden, hides them
// on their auto-hide time and on the back key.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/popups.h"
#include "platform/tween.h"
#include "runtime/runtime.h"

namespace Engine::Popups {

// Over the game's own canvases.
inline constexpr int kPopupSortingOrder = 10000;

namespace detail {

class PopupInstance : public std::enable_shared_from_this<PopupInstance> {
public:
    struct Slot {
        std::function<void()> fn;
        CallbackMode mode = CallbackMode::EveryClick;
    };

    PopupInstance() = default;
    ~PopupInstance();
    PopupInstance(const PopupInstance&) = delete;
    PopupInstance& operator=(const PopupInstance&) = delete;

    Popup Handle() { return Popup(shared_from_this()); }
    // The objects still exist.
    bool Alive() const { return root && !life.expired(); }
    bool Visible() const { return state == PopupState::Showing || state == PopupState::Shown; }

    void Show(Transition transition);
    void Hide(Transition transition);
    void Clicked(std::size_t index);
    // The end of a showing: the objects go, callbacks are dropped, the hidden notices run.
    void Finish();
    void Warn(const std::string& what) const;

    std::string name;
    bool hideOnBack = false;
    bool exclusive = false;
    PopupState state = PopupState::Ready;

    GameObject* root = nullptr;
    GameObject* panel = nullptr;
    UI::CanvasGroup* group = nullptr;
    std::weak_ptr<const int> life;
    std::vector<Ref<UI::Text>> labels;
    std::vector<Ref<UI::Button>> buttons;
    std::vector<Ref<UI::Image>> images;
    std::vector<bool> buttonHides;
    std::vector<Slot> callbacks;
    std::vector<std::function<void()>> onHidden;
    float autoHide = 0;
    double hideAt = -1;  // unscaled time; negative when none

private:
    void KillTweens();
};

}  // namespace detail

class PopupSystem : public FrameSystem {
public:
    explicit PopupSystem(Runtime& runtime);
    ~PopupSystem() override;
    PopupSystem(const PopupSystem&) = delete;
    PopupSystem& operator=(const PopupSystem&) = delete;

    // The live runtime's popup system, made on first use; null without a runtime.
    static PopupSystem* Get();
    static PopupSystem* Find();

    void OnInput() override;
    void OnTweens() override;

    // The canvas the popups live under, made when missing.
    GameObject& CanvasRoot();

    void Track(const std::shared_ptr<detail::PopupInstance>& instance);
    void Hold(const std::shared_ptr<detail::PopupInstance>& instance);
    void Release(const detail::PopupInstance* instance);
    // Shown (held) popups, oldest first.
    const std::vector<std::shared_ptr<detail::PopupInstance>>& Held() const { return held_; }

    struct ScreenEntry {
        std::string screen;
        GameObject* object;
        std::weak_ptr<const int> life;
    };
    std::vector<ScreenEntry>& ScreenRegistry();

private:
    Runtime& runtime_;
    GameObject* canvas_ = nullptr;
    std::weak_ptr<const int> canvasLife_;
    std::vector<std::shared_ptr<detail::PopupInstance>> held_;
    std::vector<std::shared_ptr<detail::PopupInstance>> scratch_;
    std::vector<std::weak_ptr<detail::PopupInstance>> all_;
    std::vector<ScreenEntry> screens_;
};

}  // namespace Engine::Popups
