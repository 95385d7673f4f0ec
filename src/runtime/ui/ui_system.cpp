// UI layout, hit testing and input routing.
#include "runtime/ui/ui_system.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/pointer.h"
#include "platform/time.h"
#include "runtime/render/render_system.h"

namespace Engine::UI {

namespace {

// The UI paints over every world overlay the render system might add below it.
constexpr int kOverlayOrder = 1000;
// The space key is kept in presses_ under this id as if it were one more pointer. It must differ
// from the ids pointer events carry, because PointerDown drops an earlier press with the same id.
constexpr int kSpacePointer = -2;
constexpr std::size_t kElementsAhead = 256;

// The constructor points this at the newest UISystem, and the destructor clears it only if it
// still points to the one being destroyed, so an older system going away doesn't hide a newer one.
UISystem* g_live = nullptr;

bool IsRoot(const GameObject& o) {
    return o.Parent() == nullptr;
}

// Only a Canvas on the root itself counts; a root without one sorts as 0.
int SortingOrderOf(const GameObject& root) {
    const Canvas* canvas = root.GetComponent<Canvas>();
    return canvas ? canvas->sortingOrder : 0;
}

// What an object carries, found in one pass over its components.
struct Scan {
    RectTransform* rect = nullptr;
    CanvasGroup* group = nullptr;
    LayoutGroup* layout = nullptr;
    bool canvas = false;
    bool target = false;
    bool handler = false;
};

// Each component falls into the first branch that matches. An enabled Graphic only makes the
// object hittable, while a Selectable or InputArea also makes it the handler for what lies beneath
// it. Disabled components are ignored except RectTransform and Canvas, which count either way, and
// the first of a kind wins.
Scan ScanObject(const GameObject& object) {
    Scan s;
    for (const auto& owned : object.Components()) {
        Component* c = owned.get();
        if (auto* g = dynamic_cast<Graphic*>(c)) {
            if (g->Enabled() && g->raycastTarget) s.target = true;
        } else if (dynamic_cast<Selectable*>(c) || dynamic_cast<InputArea*>(c)) {
            if (c->Enabled()) s.target = s.handler = true;
        } else if (auto* r = dynamic_cast<RectTransform*>(c)) {
            if (!s.rect) s.rect = r;
        } else if (auto* cg = dynamic_cast<CanvasGroup*>(c)) {
            if (cg->Enabled() && !s.group) s.group = cg;
        } else if (auto* lg = dynamic_cast<LayoutGroup*>(c)) {
            if (lg->Enabled() && !s.layout) s.layout = lg;
        } else if (dynamic_cast<Canvas*>(c)) {
            s.canvas = true;
        }
    }
    return s;
}

// Whether every CanvasGroup from the object up lets it be operated and hit.
void GroupsAbove(const GameObject& object, bool& interactable, bool& blocks) {
    // Both start true and can only turn false on the way up, so an object with no enabled group
    // above it may be operated and hit.
    interactable = blocks = true;
    for (const GameObject* o = &object; o; o = o->Parent())
        for (const auto& owned : o->Components())
            if (auto* g = dynamic_cast<CanvasGroup*>(owned.get()); g && g->Enabled()) {
                interactable = interactable && g->interactable;
                blocks = blocks && g->blocksRaycasts;
            }
}

}  // namespace

// The anchors pick a span of the parent, sizeDelta is added to that span, and the result is placed
// so that its pivot sits at the anchored point. With a parent 800 wide, anchors 0 to 1, pivot 0.5,
// no offset and sizeDelta.x of -20, the width is 780, the pivot lies at 400 and x is 10.
Rect Resolve(const RectTransform& rt, const Rect& parent) {
    const float ax0 = parent.x + rt.anchorMin.x * parent.width;
    const float ax1 = parent.x + rt.anchorMax.x * parent.width;
    const float ay0 = parent.y + rt.anchorMin.y * parent.height;
    const float ay1 = parent.y + rt.anchorMax.y * parent.height;
    const float w = (ax1 - ax0) + rt.sizeDelta.x;
    const float h = (ay1 - ay0) + rt.sizeDelta.y;
    const float px = ax0 + (ax1 - ax0) * rt.pivot.x + rt.anchoredPosition.x;
    const float py = ay0 + (ay1 - ay0) * rt.pivot.y + rt.anchoredPosition.y;
    return {px - rt.pivot.x * w, py - rt.pivot.y * h, w, h};
}

// Writes positions into the children's RectTransforms and computes no rectangles, so it has to run
// before the children are resolved. Inactive children and those without a RectTransform take no
// room. With padding 10, spacing 5 and heights 30 and 40, a vertical group puts its children at 10
// and 45.
void ArrangeChildren(const LayoutGroup& group) {
    const bool vertical = group.axis == LayoutGroup::Axis::Vertical;
    float cursor = group.padding;
    for (GameObject* child : group.gameObject().Children()) {
        if (!child->ActiveSelf()) continue;
        auto* rt = child->GetComponent<RectTransform>();
        if (!rt) continue;
        // With pivot and lower anchor at zero, anchoredPosition is simply the distance from the
        // parent's origin to the child's corner.
        rt->pivot = {0, 0};
        rt->anchorMin = {0, 0};
        if (vertical) {
            rt->anchorMax = {group.expandCross ? 1.0f : 0.0f, 0};
            rt->anchoredPosition = {group.padding, cursor};
            // The anchors stretch across the parent here, so sizeDelta is a correction to its
            // width: in a parent 200 wide with padding 10 the child becomes 180 wide, with 10 left
            // on both sides.
            if (group.expandCross) rt->sizeDelta.x = -2 * group.padding;
            cursor += rt->sizeDelta.y + group.spacing;
        } else {
            rt->anchorMax = {0, group.expandCross ? 1.0f : 0.0f};
            rt->anchoredPosition = {cursor, group.padding};
            if (group.expandCross) rt->sizeDelta.y = -2 * group.padding;
            cursor += rt->sizeDelta.x + group.spacing;
        }
    }
}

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

// Taking the smaller ratio keeps the whole reference area in view. A view twice the reference
// width but of the same height gives 1, and the spare width shows up as extra local units in
// Layout.
float UISystem::Scale() const {
    const Vector2 v = View();
    return std::min(v.x / kReferenceWidth, v.y / kReferenceHeight);
}

void UISystem::CollectRoots() {
    // Expired entries must go first, as the loop below follows their raw pointers.
    std::erase_if(noted_, [](const Noted& n) { return n.life.expired(); });
    roots_.clear();
    for (const Noted& n : noted_) {
        GameObject* root = n.object;
        while (root->Parent()) root = root->Parent();
        if (root->IsDestroyed() || !root->ActiveSelf()) continue;
        // Many noted objects can share one root, which must be laid out once.
        if (std::find(roots_.begin(), roots_.end(), root) == roots_.end()) roots_.push_back(root);
    }
    if (roots_.size() < 2) return;
    const auto& order = runtime_.RootObjects();
    auto indexOf = [&](GameObject* o) {
        return static_cast<std::size_t>(std::find(order.begin(), order.end(), o) - order.begin());
    };
    // Back to front: a lower sortingOrder comes first, and equal ones keep their place in the
    // runtime's root list. A root not in that list gets the index past its end and so sorts last
    // among equals.
    const auto before = [&](GameObject* a, GameObject* b) {
        const int oa = SortingOrderOf(*a), ob = SortingOrderOf(*b);
        if (oa != ob) return oa < ob;
        return indexOf(a) < indexOf(b);
    };
    // A handful of canvases, sorted at every pointer event: an insertion sort needs no buffer,
    // where std::stable_sort would allocate one each time.
    for (std::size_t i = 1; i < roots_.size(); ++i)
        for (std::size_t j = i; j > 0 && before(roots_[j], roots_[j - 1]); --j)
            std::swap(roots_[j], roots_[j - 1]);
}

// Fills elements_ in paint order, parents before their children and later roots on top. The
// reference returned is to the member itself, which the next call rewrites, so don't hold it or
// its elements across a call into handlers.
const std::vector<UISystem::Element>& UISystem::Layout() {
    CollectRoots();
    elements_.clear();
    // Laid out on every pointer event during play: room for a whole screen's elements up front.
    if (elements_.capacity() < kElementsAhead) elements_.reserve(kElementsAhead);
    const float s = Scale();
    const Vector2 view = View();
    Context root;
    root.map = {s, s, 0, 0};
    // Local units are view pixels divided by the scale, and the map multiplies them back: at scale
    // 2 a view 1600 wide is 800 units across.
    root.parentLocal = {0, 0, view.x / s, view.y / s};
    for (GameObject* r : roots_)
        if (IsRoot(*r)) Visit(*r, root);
    return elements_;
}

// Goes depth first, passing each child a copy of the context, so what one branch does to alpha,
// groups or handler never reaches its siblings. An inactive object leaves out its whole subtree.
void UISystem::Visit(GameObject& object, const Context& parent) {
    if (!object.ActiveSelf()) return;
    const Scan scan = ScanObject(object);
    // An object with a Canvas ignores its own RectTransform and fills the area its parent gives
    // it.
    const Rect local =
        (scan.rect && !scan.canvas) ? Resolve(*scan.rect, parent.parentLocal) : parent.parentLocal;

    // The object's scale works about its pivot, in the parent's mapping.
    const Vector3 scale = object.LocalScale();
    const Vector2 pivot = scan.rect && !scan.canvas ? Vector2{local.x + scan.rect->pivot.x * local.width,
                                                              local.y + scan.rect->pivot.y * local.height}
                                                    : local.Center();
    Context ctx = parent;
    ctx.map.ax = parent.map.ax * scale.x;
    ctx.map.ay = parent.map.ay * scale.y;
    // The offset is chosen so that the pivot stays where the parent's mapping puts it. With a
    // parent factor of 2, no offset, pivot 100 and scale 0.5, the factor becomes 1 and the offset
    // 100, so the pivot still lands at 200.
    ctx.map.bx = parent.map.ax * pivot.x * (1 - scale.x) + parent.map.bx;
    ctx.map.by = parent.map.ay * pivot.y * (1 - scale.y) + parent.map.by;
    ctx.parentLocal = local;
    if (scan.group) {
        ctx.alpha *= scan.group->alpha;
        ctx.interactable = ctx.interactable && scan.group->interactable;
        ctx.blocks = ctx.blocks && scan.group->blocksRaycasts;
    }
    // Children inherit the handler until one of them has its own, which is how a tap on a label
    // reaches the button around it.
    if (scan.handler) ctx.handler = &object;

    const float x0 = ctx.map.ax * local.x + ctx.map.bx;
    const float x1 = ctx.map.ax * (local.x + local.width) + ctx.map.bx;
    const float y0 = ctx.map.ay * local.y + ctx.map.by;
    const float y1 = ctx.map.ay * (local.y + local.height) + ctx.map.by;
    Element e;
    e.object = &object;
    // A negative scale swaps the corners, so the smaller one is taken as the origin and the size
    // is made positive.
    e.rect = {std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
    e.alpha = ctx.alpha;
    e.scale = std::fabs(ctx.map.ay);
    e.groupInteractable = ctx.interactable;
    e.blocksRaycasts = ctx.blocks;
    e.target = scan.target;
    e.handler = ctx.handler;
    elements_.push_back(e);

    // This must come before the children are visited, since it rewrites the transforms their
    // visits resolve.
    if (scan.layout) ArrangeChildren(*scan.layout);
    for (GameObject* child : object.Children()) Visit(*child, ctx);
}

// Only an enabled Selectable that is switched off says no; an object without one, such as a bare
// InputArea, depends on its groups alone.
bool UISystem::HandlerInteractable(const GameObject& handler, bool groupInteractable) {
    if (!groupInteractable) return false;
    for (const auto& owned : handler.Components())
        if (auto* s = dynamic_cast<Selectable*>(owned.get()); s && s->Enabled() && !s->interactable)
            return false;
    return true;
}

namespace {
// The components of one object, taken before calling into them: on the stack for the usual
// handful, so a tap costs no heap allocation.
template <class T>
class SmallSnapshot {
public:
    using Item = std::pair<T*, std::weak_ptr<const int>>;
    void Add(T* item, std::weak_ptr<const int> life) {
        if (overflow_.empty() && count_ < inline_.size()) {
            inline_[count_++] = {item, std::move(life)};
            return;
        }
        // The thirteenth item moves the first twelve over, after which overflow_ holds the whole
        // list in order and inline_ is no longer read.
        if (overflow_.empty()) overflow_.assign(inline_.begin(), inline_.end());
        overflow_.emplace_back(item, std::move(life));
    }
    // The span is valid until the next Add. Callers check an item's life before using its pointer,
    // as the snapshot doesn't keep the component alive.
    std::span<Item> Items() {
        return overflow_.empty() ? std::span<Item>(inline_.data(), count_) : std::span<Item>(overflow_);
    }

private:
    std::array<Item, 12> inline_{};
    std::size_t count_ = 0;
    std::vector<Item> overflow_;
};
}  // namespace

UISystem::Hit UISystem::HitTest(Vector2 p) {
    Layout();
    // Runs from the last painted element back, so the topmost target wins. It ends the search even
    // when it can't be operated: a disabled button still covers what lies beneath it.
    for (std::size_t i = elements_.size(); i-- > 0;) {
        const Element& e = elements_[i];
        if (!e.target || !e.blocksRaycasts || !e.rect.Contains(p)) continue;
        Hit hit;
        hit.object = e.object;
        // A target with no handler on it or above it becomes its own handler, so it still swallows
        // the tap.
        hit.handler = e.handler ? e.handler : e.object;
        bool groupInteractable = true, blocks = true;
        // Interactability is judged from the handler upward, not from the element hit, so a group
        // between the two can stop raycasts but can't disable the handler.
        GroupsAbove(*hit.handler, groupInteractable, blocks);
        hit.interactable = HandlerInteractable(*hit.handler, groupInteractable);
        return hit;
    }
    return {};
}

void UISystem::Deliver(GameObject& handler, bool down, const PointerEventData& data) {
    // Handlers may add components or switch objects off; walk a snapshot and re-check each.
    SmallSnapshot<Component> targets;
    for (const auto& owned : handler.Components()) targets.Add(owned.get(), owned->Life());
    for (auto& [c, life] : targets.Items()) {
        if (life.expired() || !c->IsActiveAndEnabled()) continue;
        if (down)
            c->OnPointerDown(data);
        else
            c->OnPointerUp(data);
    }
}

namespace {
// However many Buttons the object carries, the sound plays at most once, and only if some Click
// returned true.
void ClickButtons(GameObject& handler) {
    SmallSnapshot<Button> buttons;
    for (const auto& owned : handler.Components())
        if (auto* b = dynamic_cast<Button*>(owned.get())) buttons.Add(b, b->Life());
    bool clicked = false;
    for (auto& [b, life] : buttons.Items())
        if (!life.expired() && b->Click()) clicked = true;
    // The playing area is a button too, but a tap there is a jump, not a press.
    if (clicked && !handler.GetComponent<InputArea>()) Audio::Play(kButtonPressSound);
}
}  // namespace

void UISystem::PointerDown(int pointerId, Vector2 position) {
    const Hit hit = HitTest(position);
    InputField* field = hit.handler && hit.interactable ? hit.handler->GetComponent<InputField>() : nullptr;
    // Pressing anywhere but on the focused field ends its editing, including on empty space or a
    // control that can't be operated.
    if (Focused() && Focused() != field) Focus(nullptr);
    if (!hit.handler || !hit.interactable) return;
    // A second down without an up in between replaces the earlier press, keeping one press per
    // pointer id.
    std::erase_if(presses_, [&](const Press& p) { return p.pointerId == pointerId; });
    // The press is recorded before delivery, so IsHeld already answers true inside OnPointerDown.
    presses_.push_back({pointerId, hit.handler, hit.handler->Life()});
    Deliver(*hit.handler, true, PointerEventData{position, pointerId});
}

void UISystem::PointerUp(int pointerId, Vector2 position) {
    auto it = std::find_if(presses_.begin(), presses_.end(),
                           [&](const Press& p) { return p.pointerId == pointerId; });
    if (it == presses_.end()) return;
    // Copied and erased before any callback runs, because a handler may change presses_ and
    // invalidate the iterator.
    const Press press = *it;
    presses_.erase(it);
    if (press.life.expired()) return;
    Deliver(*press.handler, false, PointerEventData{position, pointerId});
    if (press.life.expired()) return;
    // The up event goes to the pressed handler wherever the pointer is released, but a click needs
    // the release to land on that same handler. The test comes after delivery, so it sees changes
    // the handlers made.
    const Hit hit = HitTest(position);
    if (hit.handler == press.handler && hit.interactable) ClickButtons(*press.handler);
}

bool UISystem::IsHeld(const GameObject& handler) const {
    return std::any_of(presses_.begin(), presses_.end(),
                       [&](const Press& p) { return p.handler == &handler && !p.life.expired(); });
}

void UISystem::SpaceDown() {
    // Space is typed text while a field has focus, never a tap.
    if (Focused()) return;
    // A key down while space is already held is ignored, so key repeat doesn't start further
    // presses.
    if (std::any_of(presses_.begin(), presses_.end(),
                    [](const Press& p) { return p.pointerId == kSpacePointer; }))
        return;
    Layout();
    // Looks for the topmost InputArea rather than testing a point. One whose groups let raycasts
    // through is passed over, but one that can't be operated ends the search with no press.
    for (std::size_t i = elements_.size(); i-- > 0;) {
        const Element& e = elements_[i];
        auto* area = e.object->GetComponent<InputArea>();
        if (!area || !area->Enabled() || !e.blocksRaycasts) continue;
        bool groupInteractable = true, blocks = true;
        GroupsAbove(*e.object, groupInteractable, blocks);
        if (!HandlerInteractable(*e.object, groupInteractable)) return;
        presses_.push_back({kSpacePointer, e.object, e.object->Life()});
        Deliver(*e.object, true, PointerEventData{e.rect.Center(), kSpacePointer});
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
    Deliver(*press.handler, false, PointerEventData{Input::PointerPosition(), kSpacePointer});
    // A key has no release position to test, so the area must instead still be active,
    // raycast-blocking and interactable for the press to count as a click.
    if (press.life.expired() || !press.handler->ActiveInHierarchy()) return;
    bool groupInteractable = true, blocks = true;
    GroupsAbove(*press.handler, groupInteractable, blocks);
    if (blocks && HandlerInteractable(*press.handler, groupInteractable)) ClickButtons(*press.handler);
}

void UISystem::OnInput() {
    SyncOverlay();
    // The list is read by index and each event copied, so no reference into it is held while
    // handlers run.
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
    // Edits come after the events, so typed text goes to the field that has focus once this
    // round's taps are handled.
    ApplyEdits();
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
    if (edits_.empty()) return;
    // The queue is emptied first, so edits queued by callbacks wait for the next call and don't
    // disturb this loop.
    std::vector<PendingEdit> edits = std::move(edits_);
    edits_.clear();
    // Focus is asked for again at each edit, as an earlier one may have moved it: text queued
    // after a Tab goes to the neighbouring field, and edits after focus is lost are dropped.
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
    RenderSystem* rs = RenderSystem::Current();
    if (rs == overlayOn_) return;
    overlayOn_ = rs;
    overlayId_ = 0;
    if (!rs) return;
    // The render system may outlive this object, so the callback checks this before touching
    // `this`.
    std::weak_ptr<const int> alive = alive_;
    overlayId_ = rs->AddOverlay(kOverlayOrder, [this, alive](RenderSystem& target) {
        if (!alive.expired()) Paint(target);
    });
}

// Layout of one element on demand, outside the frame's pass (RectTransform::ScreenRect).
Rect ComputeScreenRect(const GameObject& object) {
    // Repeats the arithmetic of Visit along a single chain from the root down, so a change to the
    // mapping in one must be made in the other. Unlike Visit, it doesn't skip inactive objects.
    std::vector<const GameObject*> chain;
    for (const GameObject* o = &object; o; o = o->Parent()) chain.push_back(o);
    std::reverse(chain.begin(), chain.end());
    UISystem* sys = UISystem::Get();
    const float s = sys ? sys->Scale() : 1;
    const Vector2 view = sys ? sys->View() : Vector2{kReferenceWidth, kReferenceHeight};
    float ax = s, ay = s, bx = 0, by = 0;
    Rect parentLocal{0, 0, view.x / s, view.y / s};
    Rect local = parentLocal;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const GameObject& o = *chain[i];
        auto* rt = o.GetComponent<RectTransform>();
        const bool canvas = o.GetComponent<Canvas>() != nullptr;
        local = (rt && !canvas) ? Resolve(*rt, parentLocal) : parentLocal;
        const Vector2 pivot =
            rt && !canvas ? Vector2{local.x + rt->pivot.x * local.width, local.y + rt->pivot.y * local.height}
                          : local.Center();
        const Vector3 scale = o.LocalScale();
        // The offsets need the parent's factors, so they are updated before ax and ay are scaled.
        bx = ax * pivot.x * (1 - scale.x) + bx;
        by = ay * pivot.y * (1 - scale.y) + by;
        ax *= scale.x;
        ay *= scale.y;
        parentLocal = local;
        // Groups are applied on the ancestors only, since arranging the object's own children
        // can't move the object.
        if (i + 1 < chain.size())
            if (auto* lg = o.GetComponent<LayoutGroup>(); lg && lg->Enabled()) ArrangeChildren(*lg);
    }
    const float x0 = ax * local.x + bx, x1 = ax * (local.x + local.width) + bx;
    const float y0 = ay * local.y + by, y1 = ay * (local.y + local.height) + by;
    return {std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
}

}  // namespace Engine::UI
