// UI hit testing and input routing.
#include "runtime/ui/ui_system.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <typeinfo>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/pointer.h"
#include "platform/time.h"
#include "runtime/render/render_system.h"

namespace Engine::UI {

namespace {

// The UI paints over every world overlay the render system might add below it.
constexpr int kOverlayOrder = 1000;
constexpr int kSpacePointer = -2;

// The constructor points this at the newest UISystem, and the destructor clears it only if it
// still points to the one being destroyed, so an older system going away doesn't hide a newer one.
UISystem* g_live = nullptr;

// Whether every CanvasGroup from the object up lets it be operated and hit.
void GroupsAbove(const GameObject& object, bool& interactable, bool& blocks) {
    interactable = blocks = true;
    for (const GameObject* o = &object; o; o = o->Parent())
        for (const auto& owned : o->Components()) {
            const Component& c = *owned;
            if (typeid(c) != typeid(CanvasGroup) || !c.Enabled()) continue;
            const auto& g = static_cast<const CanvasGroup&>(c);
            interactable = interactable && g.interactable;
            blocks = blocks && g.blocksRaycasts;
        }
}

}  // namespace

UISystem::UISystem(Runtime& runtime) : runtime_(runtime) {
    g_live = this;
}

UISystem::~UISystem() {
    if (g_live == this) g_live = nullptr;
    // The stored pointer is compared with the current render system before it is used, since the
    // one the overlay was added to may be gone by now.
    if (overlayOn_ && RenderSystem::Current() == overlayOn_) overlayOn_->RemoveOverlay(overlayId_);
}

UISystem* UISystem::Get() {
    // The live one, when it is this runtime's, without OwnedSystem's search of every system (the
    // autopilot asks for the view size at every tap).
    if (UISystem* live = Find()) return live;
    Runtime* rt = Runtime::Current();
    return rt ? &rt->OwnedSystem<UISystem>() : nullptr;
}

UISystem* UISystem::Find() {
    // OwnedSystem makes one on request; finding must not.
    Runtime* rt = Runtime::Current();
    // The live system must also belong to the current runtime; one left over from another runtime
    // counts as not found.
    return rt && g_live && &g_live->runtime_ == rt ? g_live : nullptr;
}

// An entry with the same address but an expired life belonged to an object that is gone and whose
// memory was reused, so it must not stop the new object from being noted. CollectRoots clears out
// such entries.
void UISystem::Note(GameObject& object) {
    for (const Noted& n : noted_)
        if (n.object == &object && !n.life.expired()) return;
    noted_.push_back({&object, object.Life()});
}

Vector2 UISystem::View() const {
    if (RenderSystem* rs = RenderSystem::Current())
        return {static_cast<float>(rs->Width()), static_cast<float>(rs->Height())};
    return {static_cast<float>(manualWidth_), static_cast<float>(manualHeight_)};
}

void UISystem::SetManualView(int width, int height) {
    // Sizes below 1 are raised to 1, because Layout divides the view by a scale derived from it.
    manualWidth_ = std::max(1, width);
    manualHeight_ = std::max(1, height);
}

float UISystem::Scale() const {
    return ScaleFor(View());
}

float UISystem::ScaleFor(Vector2 view) {
    return std::min(view.x / kReferenceWidth, view.y / kReferenceHeight);
}

namespace {
// Components of one object, taken before calling into them: on the stack for the usual handful,
// so a tap costs no heap allocation.
template <class T>
class SmallSnapshot {
public:
    void Add(T* item) {
        if (overflow_.empty() && count_ < inline_.size()) {
            inline_[count_++] = item;
            return;
        }
        if (overflow_.empty()) overflow_.assign(inline_.begin(), inline_.end());
        overflow_.push_back(item);
    }
    std::span<T* const> Items() const {
        return overflow_.empty() ? std::span<T* const>(inline_.data(), count_)
                                 : std::span<T* const>(overflow_);
    }

private:
    std::array<T*, 12> inline_{};
    std::size_t count_ = 0;
    std::vector<T*> overflow_;
};
}  // namespace

UISystem::Hit UISystem::HitTest(Vector2 p) {
    const ObjectParts* handlerParts = nullptr;
    return Land(p, handlerParts);
}

void UISystem::Deliver(GameObject& handler, const std::weak_ptr<const int>& handlerLife, bool down,
                       const PointerEventData& data) {
    // Handlers may add components (never take any off), switch objects off or destroy the handler
    // at once: the components it had at first stay its first ones while it lives, and whether it is
    // active is asked again after each call.
    const std::size_t count = handler.Components().size();
    bool active = handler.ActiveInHierarchy();
    for (std::size_t i = 0; i < count; ++i) {
        Component& c = *handler.Components()[i];
        if (!c.Enabled() || !active) continue;
        if (down)
            c.OnPointerDown(data);
        else
            c.OnPointerUp(data);
        if (handlerLife.expired()) return;
        active = handler.ActiveInHierarchy();
    }
}

namespace {
// The parts may be read again by a layout a click asks for: the buttons are taken first. They are
// the handler's, alive while it is.
void ClickButtons(GameObject& handler, const std::weak_ptr<const int>& handlerLife,
                  const ObjectParts& parts) {
    SmallSnapshot<Button> buttons;
    for (const Part& p : parts.Parts())
        if (p.button) buttons.Add(static_cast<Button*>(p.component));
    // Clicks may add components to the handler (never take any off): the same count is the same set.
    const std::size_t components = handler.Components().size();
    const bool area = parts.FirstArea() != nullptr;
    bool clicked = false;
    for (Button* b : buttons.Items())
        if (!handlerLife.expired() && b->Click()) clicked = true;
    const bool playingArea =
        handler.Components().size() == components ? area : handler.GetComponent<InputArea>() != nullptr;
    // The playing area is a button too, but a tap there is a jump, not a press.
    if (clicked && !playingArea) Audio::Play(kButtonPressSound);
}
}  // namespace

void UISystem::PointerDown(int pointerId, Vector2 position) {
    const ObjectParts* handlerParts = nullptr;
    const Hit hit = Land(position, handlerParts);
    InputField* field = hit.handler && hit.interactable ? handlerParts->FirstField() : nullptr;
    if (Focused() && Focused() != field) Focus(nullptr);
    if (!hit.handler || !hit.interactable) return;
    std::erase_if(presses_, [&](const Press& p) { return p.pointerId == pointerId; });
    const std::weak_ptr<const int> life = hit.handler->Life();
    presses_.push_back({pointerId, hit.handler, life});
    Deliver(*hit.handler, life, true, PointerEventData{position, pointerId});
}

void UISystem::PointerUp(int pointerId, Vector2 position) {
    auto it = std::find_if(presses_.begin(), presses_.end(),
                           [&](const Press& p) { return p.pointerId == pointerId; });
    if (it == presses_.end()) return;
    const Press press = *it;
    presses_.erase(it);
    if (press.life.expired()) return;
    Deliver(*press.handler, press.life, false, PointerEventData{position, pointerId});
    if (press.life.expired()) return;
    const ObjectParts* handlerParts = nullptr;
    const Hit hit = Land(position, handlerParts);
    if (hit.handler == press.handler && hit.interactable)
        ClickButtons(*press.handler, press.life, *handlerParts);
}

bool UISystem::IsHeld(const GameObject& handler) const {
    return std::any_of(presses_.begin(), presses_.end(),
                       [&](const Press& p) { return p.handler == &handler && !p.life.expired(); });
}

void UISystem::SpaceDown() {
    // Space is typed text while a field has focus, never a tap.
    if (Focused()) return;
    if (std::any_of(presses_.begin(), presses_.end(),
                    [](const Press& p) { return p.pointerId == kSpacePointer; }))
        return;
    Layout();
    for (std::size_t i = elements_.size(); i-- > 0;) {
        const Element& e = elements_[i];
        const InputArea* area = parts_[i].FirstArea();
        if (!area || !area->Enabled() || !e.blocksRaycasts) continue;
        if (!e.groupsAllowInput || !parts_[i].SelectablesInteractable()) return;
        const std::weak_ptr<const int> life = e.object->Life();
        presses_.push_back({kSpacePointer, e.object, life});
        Deliver(*e.object, life, true, PointerEventData{e.rect.Center(), kSpacePointer});
        return;
    }
}

void UISystem::SpaceUp() {
    auto it = std::find_if(presses_.begin(), presses_.end(),
                           [](const Press& p) { return p.pointerId == kSpacePointer; });
    if (it == presses_.end()) return;
    const Press press = *it;
    presses_.erase(it);
    if (press.life.expired()) return;
    Deliver(*press.handler, press.life, false, PointerEventData{Input::PointerPosition(), kSpacePointer});
    if (press.life.expired() || !press.handler->ActiveInHierarchy()) return;
    bool groupInteractable = true, blocks = true;
    GroupsAbove(*press.handler, groupInteractable, blocks);
    ObjectParts parts;
    parts.Read(*press.handler);
    if (blocks && groupInteractable && parts.SelectablesInteractable())
        ClickButtons(*press.handler, press.life, parts);
}

void UISystem::OnInput() {
    SyncOverlay();
    for (std::size_t i = 0; i < Input::Events().size(); ++i) {
        const Input::InputEvent e = Input::Events()[i];
        switch (e.kind) {
            case Input::Kind::PointerDown:
                PointerDown(e.pointerId, e.position);
                break;
            case Input::Kind::PointerUp:
                PointerUp(e.pointerId, e.position);
                break;
            case Input::Kind::KeyDown:
                if (e.key == Input::Key::Space) SpaceDown();
                break;
            case Input::Kind::KeyUp:
                if (e.key == Input::Key::Space) SpaceUp();
                break;
            case Input::Kind::PointerMove:
                break;
        }
    }
    // Typing is rare: the empty queue is seen here, without a call.
    if (!edits_.empty()) ApplyEdits();
}

void UISystem::OnTweens() {
    SyncOverlay();
}

void UISystem::QueueEdit(Edit edit, std::string text) {
    edits_.push_back({edit, std::move(text)});
}

namespace {
// In UTF-8 the bytes after the first of a character have the form 10xxxxxx: of 0xC3 0xA9, only the
// second qualifies.
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The caret moved one character back or on, or put back on a character boundary.
std::size_t PreviousBoundary(const std::string& s, std::size_t at) {
    if (at == 0) return 0;
    // Steps back over continuation bytes to a character's first byte. In a one-byte letter
    // followed by a two-byte one, the caret goes from 3 to 1, never to 2.
    --at;
    while (at > 0 && IsContinuation(s[at])) --at;
    return at;
}
std::size_t NextBoundary(const std::string& s, std::size_t at) {
    if (at >= s.size()) return s.size();
    ++at;
    while (at < s.size() && IsContinuation(s[at])) ++at;
    return at;
}
std::size_t OnBoundary(const std::string& s, std::size_t at) {
    at = std::min(at, s.size());
    while (at > 0 && at < s.size() && IsContinuation(s[at])) --at;
    return at;
}

std::size_t CountCharacters(std::string_view s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return !IsContinuation(c); }));
}

// Typed or pasted text as a one-line field takes it: control characters (line breaks, tabs,
// escapes) dropped, and no more characters than `room`.
std::string Typeable(std::string_view text, std::size_t room) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) continue;
        // Stops at the first byte of the character that would exceed the room, so none is cut in
        // half. With room for 2, a one-byte, a two-byte and another one-byte character yield the
        // first two, 3 bytes in all.
        if (!IsContinuation(text[i]) && characters++ == room) break;
        out.push_back(text[i]);
    }
    return out;
}
}  // namespace

void UISystem::ApplyEdits() {
    std::vector<PendingEdit> edits = std::move(edits_);
    edits_.clear();
    for (const PendingEdit& edit : edits)
        if (InputField* field = Focused()) ApplyEdit(*field, edit);
}

void UISystem::ApplyEdit(InputField& field, const PendingEdit& edit) {
    caretEpoch_ = Time::UnscaledTime();
    // The text may have changed since the caret was set, so it is first brought within range and
    // onto a character boundary.
    std::size_t caret = OnBoundary(field.text, field.caretPosition);
    std::string next = field.text;
    switch (edit.edit) {
        case Edit::Text: {
            composition_.clear();
            // The limit counts characters, not bytes, and zero or less means none. The min keeps
            // the unsigned subtraction from wrapping: with a limit of 10 and 12 characters already
            // there, the room is 0.
            const std::size_t room =
                field.characterLimit > 0
                    ? static_cast<std::size_t>(field.characterLimit) -
                          std::min(CountCharacters(next), static_cast<std::size_t>(field.characterLimit))
                    : std::string::npos;
            const std::string typed = Typeable(edit.text, room);
            next.insert(caret, typed);
            caret += typed.size();
            break;
        }
        case Edit::Backspace: {
            const std::size_t from = PreviousBoundary(next, caret);
            next.erase(from, caret - from);
            caret = from;
            break;
        }
        case Edit::Delete:
            next.erase(caret, NextBoundary(next, caret) - caret);
            break;
        case Edit::Left:
            caret = PreviousBoundary(next, caret);
            break;
        case Edit::Right:
            caret = NextBoundary(next, caret);
            break;
        case Edit::Home:
            caret = 0;
            break;
        case Edit::End:
            caret = next.size();
            break;
        case Edit::Tab:
        case Edit::ShiftTab:
            if (InputField* neighbour = NeighbourField(edit.edit == Edit::Tab)) Focus(neighbour);
            return;
        case Edit::Enter: {
            // Dropping focus runs onEndEdit, which may destroy the field, so it is looked up again
            // through the Ref before onSubmit.
            const Ref<InputField> submitted(&field);
            Focus(nullptr);
            if (InputField* f = submitted.Get()) f->onSubmit.Invoke(f->text);
            return;
        }
        case Edit::Leave:
            Focus(nullptr);
            return;
    }
    // The caret is set before the text so that listeners find it already moved, then checked again
    // against whatever text the field ends up with.
    field.caretPosition = caret;
    field.SetTextWithNotify(std::move(next));
    field.caretPosition = OnBoundary(field.text, caret);
}

// Follows layout order and wraps at both ends: from the first of three fields, going back gives (0
// + 3 - 1) % 3 = 2, the last. If the focused field isn't among them, it starts from the first or
// last.
InputField* UISystem::NeighbourField(bool forward) {
    std::vector<InputField*> fields;
    for (const Element& e : Layout()) {
        auto* f = e.object->GetComponent<InputField>();
        if (f && f->IsActiveAndEnabled() && e.groupInteractable && f->IsInteractable() && e.alpha > 0)
            fields.push_back(f);
    }
    if (fields.empty()) return nullptr;
    const auto at = std::find(fields.begin(), fields.end(), Focused());
    if (at == fields.end()) return forward ? fields.front() : fields.back();
    const std::size_t i = static_cast<std::size_t>(at - fields.begin());
    return fields[forward ? (i + 1) % fields.size() : (i + fields.size() - 1) % fields.size()];
}

void UISystem::Focus(InputField* field) {
    InputField* old = Focused();
    if (old == field) return;
    // Focus has already moved when the old field's onEndEdit runs last, so a listener sees the new
    // state and may call Focus itself without ending the old field twice.
    focused_ = Ref<InputField>(field);
    composition_.clear();
    caretEpoch_ = Time::UnscaledTime();
    if (field) field->caretPosition = field->text.size();
    if (old) old->onEndEdit.Invoke(old->text);
}

bool UISystem::CaretVisible() const {
    // The caret blinks once a second, shown for the first half: 2.3 seconds after the last edit or
    // focus change it is visible, at 2.7 it is not. Resetting caretEpoch_ therefore shows it at
    // once.
    const double since = Time::UnscaledTime() - caretEpoch_;
    return since - std::floor(since) < 0.5;
}

void UISystem::SyncOverlay() {
    if (RenderSystem* rs = RenderSystem::Current(); rs != overlayOn_) MoveOverlay(rs);
}

// Apart, so that the check above, made twice a frame, needs no room for the callback made here.
[[gnu::noinline]] void UISystem::MoveOverlay(RenderSystem* rs) {
    overlayOn_ = rs;
    overlayId_ = 0;
    if (!rs) return;
    std::weak_ptr<const int> alive = alive_;
    overlayId_ = rs->AddOverlay(kOverlayOrder, [this, alive](RenderSystem& target) {
        if (!alive.expired()) Paint(target);
    });
}

}  // namespace Engine::UI
