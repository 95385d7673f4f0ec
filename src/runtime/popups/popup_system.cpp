// Popups: their showing and hiding, their handles, and the system that keeps the shown ones.
#include "runtime/popups/popup_system.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/time.h"
#include "runtime/popups/templates.h"

namespace Engine::Popups {

namespace {
// Builds popups from templates, animates them in and out, and keeps the shown ones alive. Get
// builds an inactive instance under a shared canvas; Show puts it in held_, which owns it until
// Finish releases it, while all_ keeps weak references for teardown. Each frame OnInput and
// OnTweens go through the held popups for the back key and the auto-hide time. Hiding ends in
// Finish, which destroys the objects and then runs the notices. This pointer lets Find reach the
// system without creating it.
PopupSystem* g_live = nullptr;
// Guards the frame-count comparison of the auto-hide time against float steps.
constexpr double kTimeSlack = 1e-6;
}  // namespace

namespace detail {

// Finish sets Hidden before it destroys the root, so the state test keeps the object from being
// destroyed a second time here.
PopupInstance::~PopupInstance() {
    // A popup never shown goes with its last handle.
    if (state != PopupState::Hidden && Alive() && Runtime::Current()) Destroy(root);
}

void PopupInstance::Warn(const std::string& what) const {
    Debug::LogWarning("Popup '" + name + "': " + what);
}

// Scale tweens are filed under the panel and alpha tweens under the group, so both targets have to
// be killed.
void PopupInstance::KillTweens() {
    if (!Alive()) return;
    Tweens::Kill(TweenTarget(*panel));
    Tweens::Kill(TweenTarget(*group));
}

// May be called in any state but Hidden. Each call renews the auto-hide time: with autoHide 3,
// showing at 10 sets hideAt to 13, and showing again at 12 moves it to 15. A popup caught while
// hiding turns round from its present scale and alpha.
void PopupInstance::Show(Transition transition) {
    if (state == PopupState::Hidden || !Alive()) return;
    PopupSystem* sys = PopupSystem::Get();
    if (!sys) return;
    // Enabling the content or hiding others can run code that drops the last handle; this
    // reference keeps the instance alive to the end of the call.
    auto self = shared_from_this();
    sys->Hold(self);
    // Walks a copy because Hide can end in Finish, which erases from held_.
    if (exclusive)
        for (const auto& other : std::vector(sys->Held()))
            if (other != self && other->name == name && other->Visible()) other->Hide(Transition::Animated);
    // A negative hideAt means no auto-hide; OnTweens tests for that.
    hideAt = autoHide > 0 ? Time::UnscaledTime() + autoHide : -1;
    group->interactable = true;
    group->blocksRaycasts = true;
    const PopupState before = state;
    // Only a first showing starts small and transparent, and this is set before activation so the
    // popup doesn't appear at full size first.
    if (before == PopupState::Ready) {
        panel->SetLocalScale({kHiddenScale, kHiddenScale, 1});
        group->alpha = 0;
    }
    root->SetActive(true);
    if (state == PopupState::Hidden || !Alive()) return;  // its content hid it while enabling
    if (transition == Transition::Instant) {
        KillTweens();
        panel->SetLocalScale({1, 1, 1});
        group->alpha = 1;
        state = PopupState::Shown;
        return;
    }
    // Already on its way in or fully shown: the running tweens are left alone and only the timer
    // and input flags were renewed.
    if (before == PopupState::Showing || before == PopupState::Shown) return;
    KillTweens();
    state = PopupState::Showing;
    // The tween holds a weak reference, so a running animation does not by itself keep the popup
    // alive.
    std::weak_ptr<PopupInstance> weak = self;
    UI::CanvasGroup* g = group;
    Tweens::Scale(*panel, 1.0f, kShowSeconds)
        .SetEase(Ease::OutBack)
        .SetUpdate(UpdateMode::Unscaled)
        .OnComplete([weak] {
            if (auto p = weak.lock(); p && p->state == PopupState::Showing) p->state = PopupState::Shown;
        });
    Tweens::To([g] { return g->alpha; }, [g](float a) { g->alpha = a; }, 1.0f, kShowSeconds,
               TweenTarget(*group))
        .SetUpdate(UpdateMode::Unscaled);
}

// A repeated animated hide is ignored, but an instant one cuts a running hide short. A popup still
// Ready has nothing on screen to animate, so it finishes at once.
void PopupInstance::Hide(Transition transition) {
    if (state == PopupState::Hidden) return;
    if (state == PopupState::Hiding && transition == Transition::Animated) return;
    hideAt = -1;
    if (!Alive() || state == PopupState::Ready || transition == Transition::Instant) {
        Finish();
        return;
    }
    // On its way out it no longer takes the pointer.
    group->interactable = false;
    group->blocksRaycasts = false;
    KillTweens();
    state = PopupState::Hiding;
    std::weak_ptr<PopupInstance> weak = shared_from_this();
    UI::CanvasGroup* g = group;
    Tweens::Scale(*panel, kHiddenScale, kHideSeconds)
        .SetEase(Ease::InQuad)
        .SetUpdate(UpdateMode::Unscaled)
        .OnComplete([weak] {
            if (auto p = weak.lock(); p && p->state == PopupState::Hiding) p->Finish();
        });
    Tweens::To([g] { return g->alpha; }, [g](float a) { g->alpha = a; }, 0.0f, kHideSeconds,
               TweenTarget(*group))
        .SetUpdate(UpdateMode::Unscaled);
}

// The one place where a popup becomes Hidden while the system runs. The state changes first, so a
// Hide or Show made from the code that SetActive triggers returns at once instead of finishing
// twice.
void PopupInstance::Finish() {
    if (state == PopupState::Hidden) return;
    // Clearing the callbacks and Release may drop the last owners, yet members are still read
    // below.
    auto self = shared_from_this();
    state = PopupState::Hidden;
    hideAt = -1;
    if (Alive()) {
        KillTweens();
        root->SetActive(false);
        Destroy(root);
    }
    // Callbacks often hold a handle to this popup; dropping them lets it go.
    callbacks.clear();
    // Taken out now but run after Release, so a notice finds this popup already out of held_ and
    // can show another or count the visible ones.
    std::vector<std::function<void()>> notices = std::move(onHidden);
    onHidden.clear();
    if (PopupSystem* sys = PopupSystem::Find()) sys->Release(this);
    for (auto& fn : notices)
        if (fn) fn();
    OnPopupHidden.Raise(name);
}

// Runs for the button at this index, whose place is the same in callbacks and buttonHides.
void PopupInstance::Clicked(std::size_t index) {
    if (!Visible()) return;
    auto self = shared_from_this();
    std::function<void()> fn;
    if (index < callbacks.size()) {
        // Copied out because Hide may clear the slots and the function may replace its own slot
        // while running. A Once slot is emptied before the call, so the function can set a new
        // callback there.
        fn = callbacks[index].fn;
        if (callbacks[index].mode == CallbackMode::Once) callbacks[index].fn = nullptr;
    }
    // Hiding starts before the callback runs, so a callback that calls Show turns the popup back
    // instead of having its Show undone.
    if (index < buttonHides.size() && buttonHides[index]) Hide(Transition::Animated);
    if (fn) fn();
}

}  // namespace detail

// The system.

PopupSystem::PopupSystem(Runtime& runtime) : runtime_(runtime) {
    g_live = this;
}

PopupSystem::~PopupSystem() {
    // A newer runtime's system may have taken the pointer already; then it must stay.
    if (g_live == this) g_live = nullptr;
    // The objects are gone with the runtime; break the handle cycles that callbacks may hold.
    for (auto& weak : all_)
        if (auto p = weak.lock()) {
            p->callbacks.clear();
            p->onHidden.clear();
            // Handles that outlive the runtime now report Hidden, and the instance's destructor
            // won't try to destroy its root.
            p->state = PopupState::Hidden;
        }
    held_.clear();
}

// Creates the system on first use; null only when no runtime is current.
PopupSystem* PopupSystem::Get() {
    Runtime* rt = Runtime::Current();
    return rt ? &rt->OwnedSystem<PopupSystem>() : nullptr;
}

// Never creates the system, so hiding or counting popups doesn't bring one into being. A system
// belonging to another runtime than the current one is not returned.
PopupSystem* PopupSystem::Find() {
    Runtime* rt = Runtime::Current();
    return rt && g_live && &g_live->runtime_ == rt ? g_live : nullptr;
}

// The canvas outlives scene changes and is made again if it was destroyed; the life token tells,
// as the raw pointer would not.
GameObject& PopupSystem::CanvasRoot() {
    if (!canvas_ || canvasLife_.expired()) {
        canvas_ = UI::CreateCanvas("Popups", kPopupSortingOrder);
        canvas_->DontDestroyOnLoad();
        canvasLife_ = canvas_->Life();
    }
    return *canvas_;
}

void PopupSystem::Track(const std::shared_ptr<detail::PopupInstance>& instance) {
    // Pruned on every addition, so instances long gone don't pile up.
    std::erase_if(all_, [](const std::weak_ptr<detail::PopupInstance>& w) { return w.expired(); });
    all_.push_back(instance);
}

// Showing a popup again must not add a second owner, so an instance is held once.
void PopupSystem::Hold(const std::shared_ptr<detail::PopupInstance>& instance) {
    if (std::find(held_.begin(), held_.end(), instance) == held_.end()) held_.push_back(instance);
}

void PopupSystem::Release(const detail::PopupInstance* instance) {
    std::erase_if(held_,
                  [&](const std::shared_ptr<detail::PopupInstance>& p) { return p.get() == instance; });
}

// Purges entries of dead objects on each access, so callers can use the object pointers they find
// here. The reference is to the live list, and changes through it stay.
std::vector<PopupSystem::ScreenEntry>& PopupSystem::ScreenRegistry() {
    std::erase_if(screens_, [](const ScreenEntry& e) { return e.life.expired(); });
    return screens_;
}

void PopupSystem::OnInput() {
    if (held_.empty() || !UI::BackKeyDown() || !canvas_ || canvasLife_.expired()) return;
    // Only the topmost visible popup answers the back key.
    const auto& children = canvas_->Children();
    // Goes from the last child to the first; the decrement inside the test lets the unsigned index
    // reach 0 without wrapping, so three children are visited as 2, 1, 0.
    for (std::size_t i = children.size(); i-- > 0;) {
        auto it =
            std::find_if(held_.begin(), held_.end(), [&](const auto& p) { return p->root == children[i]; });
        // Children that are not held, such as popups made but never shown, and those not visible
        // are passed over.
        if (it == held_.end() || !(*it)->Visible()) continue;
        // The search ends here even if this popup ignores the back key, so the popups beneath it
        // stay open.
        if ((*it)->hideOnBack) (*it)->Hide(Transition::Animated);
        return;
    }
}

void PopupSystem::OnTweens() {
    if (held_.empty()) return;
    const double now = Time::UnscaledTime();
    // Hiding releases popups from held_; walk a copy kept between frames.
    scratch_.assign(held_.begin(), held_.end());
    for (const auto& p : scratch_) {
        // The root was destroyed by other code; finishing still runs the notices and frees the
        // held entry.
        if (!p->Alive())
            p->Finish();
        else if (p->Visible() && p->hideAt >= 0 && now + kTimeSlack >= p->hideAt)
            p->Hide(Transition::Animated);
    }
    // Drops the extra references so that finished popups can be freed now, while the vector keeps
    // its capacity for the next frame.
    scratch_.clear();
}

// Handles.

bool Popup::IsValid() const {
    // A popup made but not yet shown is valid; one that has finished or lost its objects is not.
    return instance_ && instance_->state != PopupState::Hidden && instance_->Alive();
}

const std::string& Popup::Name() const {
    // Gives an empty handle something lasting to return a reference to.
    static const std::string none;
    return instance_ ? instance_->name : none;
}

PopupState Popup::State() const {
    if (!instance_) return PopupState::Hidden;
    // The root may be gone before OnTweens has finished the popup, so the stored state alone can't
    // be relied on.
    return instance_->Alive() ? instance_->state : PopupState::Hidden;
}

bool Popup::IsVisible() const {
    return IsValid() && instance_->Visible();
}

// Surplus texts are reported and ignored, and labels without a text keep theirs: three texts for
// two labels set both and warn once.
Popup& Popup::SetLabels(const std::vector<std::string>& texts) {
    if (!IsValid()) return *this;
    if (texts.size() > instance_->labels.size())
        instance_->Warn("has " + std::to_string(instance_->labels.size()) + " labels, " +
                        std::to_string(texts.size()) + " texts given");
    for (std::size_t i = 0; i < texts.size() && i < instance_->labels.size(); ++i)
        if (UI::Text* t = instance_->labels[i].Get()) t->text = texts[i];
    return *this;
}

Popup& Popup::SetLabel(std::size_t index, std::string text) {
    if (UI::Text* t = Label(index)) t->text = std::move(text);
    return *this;
}

Popup& Popup::SetButtonLabels(const std::vector<std::string>& labels) {
    if (!IsValid()) return *this;
    if (labels.size() > instance_->buttons.size())
        instance_->Warn("has " + std::to_string(instance_->buttons.size()) + " buttons, " +
                        std::to_string(labels.size()) + " labels given");
    for (std::size_t i = 0; i < labels.size() && i < instance_->buttons.size(); ++i)
        SetButtonLabel(i, labels[i]);
    return *this;
}

Popup& Popup::SetButtonLabel(std::size_t index, std::string label) {
    // Button has already warned about a bad index; a button without a text is left as it is.
    if (UI::Button* b = Button(index))
        if (UI::Text* t = UI::FindText(b->gameObject())) t->text = std::move(label);
    return *this;
}

Popup& Popup::SetButtonCallbacks(std::vector<std::function<void()>> callbacks, CallbackMode mode) {
    if (!IsValid()) return *this;
    auto& slots = instance_->callbacks;
    if (callbacks.size() > slots.size())
        instance_->Warn("has " + std::to_string(slots.size()) + " buttons, " +
                        std::to_string(callbacks.size()) + " callbacks given");
    // Every slot is emptied first, so a shorter list removes the callbacks of the remaining
    // buttons: one callback for three buttons leaves the last two with none.
    for (auto& slot : slots) slot = {};
    for (std::size_t i = 0; i < callbacks.size() && i < slots.size(); ++i)
        slots[i] = {std::move(callbacks[i]), mode};
    return *this;
}

Popup& Popup::SetButtonCallback(std::size_t index, std::function<void()> callback, CallbackMode mode) {
    if (!IsValid()) return *this;
    if (index >= instance_->callbacks.size()) {
        instance_->Warn("has no button " + std::to_string(index));
        return *this;
    }
    instance_->callbacks[index] = {std::move(callback), mode};
    return *this;
}

Popup& Popup::SetButtonActive(std::size_t index, bool active) {
    if (UI::Button* b = Button(index)) b->gameObject().SetActive(active);
    return *this;
}

Popup& Popup::SetImageActive(std::size_t index, bool active) {
    if (UI::Image* i = Image(index)) i->gameObject().SetActive(active);
    return *this;
}

// Only stores the duration. The deadline is worked out in Show, so a countdown already running is
// not changed until the popup is shown again. Zero or less turns auto-hide off.
Popup& Popup::SetAutoHide(float seconds) {
    if (IsValid()) instance_->autoHide = seconds;
    return *this;
}

Popup& Popup::OnHidden(std::function<void()> callback) {
    // Notices add up rather than replace each other, and Finish runs them once in the order added.
    if (IsValid() && callback) instance_->onHidden.push_back(std::move(callback));
    return *this;
}

namespace {
// Shared lookup behind Label, Button and Image: null for a popup that is over, a warning and null
// for a bad index. The list lives inside the instance, so callers must test instance_ before
// forming the reference to it.
template <class T>
T* At(const std::shared_ptr<detail::PopupInstance>& p, const std::vector<Ref<T>>& list, std::size_t index,
      const char* kind) {
    if (!p || p->state == PopupState::Hidden || !p->Alive()) return nullptr;
    if (index >= list.size()) {
        p->Warn(std::string("has no ") + kind + " " + std::to_string(index));
        return nullptr;
    }
    return list[index].Get();
}
}  // namespace

UI::Text* Popup::Label(std::size_t index) const {
    return instance_ ? At(instance_, instance_->labels, index, "label") : nullptr;
}
UI::Button* Popup::Button(std::size_t index) const {
    return instance_ ? At(instance_, instance_->buttons, index, "button") : nullptr;
}
UI::Image* Popup::Image(std::size_t index) const {
    return instance_ ? At(instance_, instance_->images, index, "image") : nullptr;
}
std::size_t Popup::LabelCount() const {
    return IsValid() ? instance_->labels.size() : 0;
}
std::size_t Popup::ButtonCount() const {
    return IsValid() ? instance_->buttons.size() : 0;
}
std::size_t Popup::ImageCount() const {
    return IsValid() ? instance_->images.size() : 0;
}
GameObject* Popup::Root() const {
    return IsValid() ? instance_->root : nullptr;
}
GameObject* Popup::Panel() const {
    return IsValid() ? instance_->panel : nullptr;
}

void Popup::Show(Transition transition) {
    if (IsValid()) instance_->Show(transition);
}

void Popup::Hide(Transition transition) {
    // Unlike Show, this doesn't ask for a valid popup: one whose objects were destroyed elsewhere
    // must still reach Finish to give its notices.
    if (instance_) instance_->Hide(transition);
}

// Making popups.

Popup Get(std::string_view name) {
    const PopupTemplate* found = FindTemplate(name);
    if (!found) {
        Debug::LogWarning("No popup named '" + std::string(name) + "'");
        return {};
    }
    PopupSystem* sys = PopupSystem::Get();
    if (!sys) return {};
    // A copy: content builders may register templates.
    const PopupTemplate copy = *found;
    const PopupTemplate* tpl = &copy;
    auto instance = std::make_shared<detail::PopupInstance>();
    detail::PopupInstance& p = *instance;
    p.name = tpl->name;
    p.hideOnBack = tpl->hideOnBack;
    p.exclusive = tpl->exclusive;
    // The buttons' listeners get this weak reference; a strong one would tie the instance to its
    // own objects, and a popup never shown would not go with its last handle.
    std::weak_ptr<detail::PopupInstance> weak = instance;

    Prefab prefab{
        tpl->name, [&](GameObject& root) {
            // Inactive while it is built, so the popup stays out of sight until Show activates the
            // root.
            root.SetActive(false);
            UI::Placement fill;
            fill.stretch = true;
            UI::Place(root, fill);
            p.group = root.AddComponent<UI::CanvasGroup>();
            // The backdrop sits on the root, which is stretched over the canvas, with the panel as
            // its child.
            if (tpl->modal) root.AddComponent<UI::Image>()->color = tpl->backdrop;
            UI::Placement centre;
            centre.size = tpl->size;
            p.panel = &UI::CreateImage(&root, "Panel", centre, tpl->sprite, tpl->color)->gameObject();
            for (const ImageDef& def : tpl->images) {
                UI::Image* image = UI::CreateImage(p.panel, def.name, def.placement, def.sprite, def.color);
                if (!def.active) image->gameObject().SetActive(false);
                p.images.emplace_back(image);
            }
            for (const LabelDef& def : tpl->labels) {
                UI::Text* text = UI::CreateText(p.panel, def.name, def.text, def.placement, def.fontSize,
                                                def.color, def.alignment);
                text->bold = def.bold;
                p.labels.emplace_back(text);
            }
            for (std::size_t i = 0; i < tpl->buttons.size(); ++i) {
                const ButtonDef& def = tpl->buttons[i];
                UI::Button* button =
                    UI::CreateButton(p.panel, def.name, def.label, def.placement, def.sprite, def.color);
                if (UI::Text* label = UI::FindText(button->gameObject())) {
                    label->color = def.labelColor;
                    label->fontSize = def.fontSize;
                }
                // A scene binding, so a caller's RemoveAllListeners leaves it in place.
                button->onClick.AddPersistentListener([weak, i] {
                    if (auto live = weak.lock()) live->Clicked(i);
                });
                if (!def.active) button->gameObject().SetActive(false);
                p.buttons.emplace_back(button);
                p.buttonHides.push_back(def.hidesPopup);
            }
            // One slot per button, so index i means the same button in buttons, buttonHides and
            // callbacks.
            p.callbacks.resize(tpl->buttons.size());
            if (tpl->content) tpl->content(*p.panel);
        }};
    // The builder above captures locals of this function by reference, so the prefab must not be
    // kept for later use.
    p.root = Instantiate(prefab, {}, &sys->CanvasRoot());
    p.life = p.root->Life();
    sys->Track(instance);
    return instance->Handle();
}

int VisibleCount(std::string_view name) {
    PopupSystem* sys = PopupSystem::Find();
    if (!sys) return 0;
    return static_cast<int>(std::count_if(sys->Held().begin(), sys->Held().end(), [&](const auto& p) {
        // An empty name counts every visible popup.
        return p->Visible() && p->Alive() && (name.empty() || p->name == name);
    }));
}

void HideAll(std::string_view name, Transition transition) {
    PopupSystem* sys = PopupSystem::Find();
    if (!sys) return;
    // A copy again: an instant hide releases the popup from held_ during the loop.
    for (const auto& p : std::vector(sys->Held()))
        if (p->Visible() && (name.empty() || p->name == name)) p->Hide(transition);
}

}  // namespace Engine::Popups
