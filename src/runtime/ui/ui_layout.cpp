// UI layout: which trees take part, in what order, and where each element lands in view pixels.
#include <algorithm>
#include <cmath>

#include "runtime/ui/ui_system.h"

namespace Engine::UI {

namespace {

// Laid out on every pointer event during play: room for a whole screen's elements up front.
constexpr std::size_t kElementsAhead = 256;
constexpr std::size_t kPlaceUnknown = static_cast<std::size_t>(-1);

bool IsRoot(const GameObject& o) {
    return o.Parent() == nullptr;
}

// What an object's parts amount to now (enabled flags and raycast targets are read live).
struct Scan {
    RectTransform* rect = nullptr;
    CanvasGroup* group = nullptr;
    LayoutGroup* layout = nullptr;
    bool canvas = false;
    bool target = false;
    bool handler = false;
    bool groupsAllowInput = true;  // every enabled CanvasGroup on the object is interactable
};

// Part of every element's visit: kept inline there, where the compiler would otherwise call it.
[[gnu::always_inline]] inline Scan ScanParts(const ObjectParts& parts) {
    Scan s;
    s.rect = parts.FirstRect();
    s.canvas = parts.HasCanvas();
    for (const Part& p : parts.LiveParts()) {
        Component* c = p.component;
        switch (p.kind) {
            case Part::Kind::Graphic:
                if (c->Enabled() && static_cast<const Graphic*>(c)->raycastTarget) s.target = true;
                break;
            case Part::Kind::Selectable:
            case Part::Kind::InputArea:
                if (c->Enabled()) s.target = s.handler = true;
                break;
            case Part::Kind::Group:
                if (c->Enabled()) {
                    auto* g = static_cast<CanvasGroup*>(c);
                    if (!s.group) s.group = g;
                    s.groupsAllowInput = s.groupsAllowInput && g->interactable;
                }
                break;
            case Part::Kind::Layout:
                if (c->Enabled() && !s.layout) s.layout = static_cast<LayoutGroup*>(c);
                break;
            case Part::Kind::Rect:
            case Part::Kind::Canvas:
                break;
        }
    }
    return s;
}

// The rect of a RectTransform inside its parent's rect, both in the parent's local reference
// coordinates. Inline in the element's visit, like the scan.
[[gnu::always_inline]] inline Rect Resolve(const RectTransform& rt, const Rect& parent) {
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

}  // namespace

void ArrangeChildren(const LayoutGroup& group) {
    const bool vertical = group.axis == LayoutGroup::Axis::Vertical;
    float cursor = group.padding;
    for (GameObject* child : group.gameObject().Children()) {
        if (!child->ActiveSelf()) continue;
        auto* rt = child->GetComponent<RectTransform>();
        if (!rt) continue;
        rt->pivot = {0, 0};
        rt->anchorMin = {0, 0};
        if (vertical) {
            rt->anchorMax = {group.expandCross ? 1.0f : 0.0f, 0};
            rt->anchoredPosition = {group.padding, cursor};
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

void UISystem::FindRootCandidates() {
    std::erase_if(noted_, [](const Noted& n) { return n.life.expired(); });
    candidates_.clear();
    for (const Noted& n : noted_) {
        GameObject* root = n.object;
        while (root->Parent()) root = root->Parent();
        if (std::none_of(candidates_.begin(), candidates_.end(),
                         [&](const RootCandidate& c) { return c.root == root; }))
            candidates_.push_back({root, root->GetComponent<Canvas>(), kPlaceUnknown, false, 0});
    }
    candidatesShape_ = runtime_.ShapeEdits();
    candidatesObjects_ = runtime_.ObjectCount();
    candidatesNoted_ = noted_.size();
}

void UISystem::CollectRoots() {
    bool same = runtime_.ShapeEdits() == candidatesShape_ && runtime_.ObjectCount() == candidatesObjects_ &&
                noted_.size() == candidatesNoted_;
    if (!same) FindRootCandidates();
    // Switching a root off or on is no change of shape, and game code sets sorting orders: both are
    // asked at each layout. With the candidates, they decide the roots and their order (the places
    // change only with the shape): while they stay as they were, so do the roots.
    for (RootCandidate& c : candidates_) {
        const bool on = !c.root->IsDestroyed() && c.root->ActiveSelf();
        const int order = c.canvas ? c.canvas->sortingOrder : 0;
        same = same && on == c.on && order == c.order;
        c.on = on;
        c.order = order;
    }
    if (same) return;
    roots_.clear();
    rootKeys_.clear();
    for (RootCandidate& c : candidates_) {
        if (!c.on) continue;
        roots_.push_back(c.root);
        rootKeys_.push_back({c.order, &c});
    }
    if (roots_.size() < 2) return;
    // A root's place among the top-level objects is looked up only when its sorting order ties with
    // another's: the play scene's many top-level objects make that search the dear part.
    const auto& order = runtime_.RootObjects();
    const auto placeOf = [&](std::size_t k) {
        RootCandidate& c = *rootKeys_[k].second;
        if (c.place == kPlaceUnknown)
            c.place = static_cast<std::size_t>(std::find(order.begin(), order.end(), c.root) - order.begin());
        return c.place;
    };
    const auto before = [&](std::size_t a, std::size_t b) {
        if (rootKeys_[a].first != rootKeys_[b].first) return rootKeys_[a].first < rootKeys_[b].first;
        return placeOf(a) < placeOf(b);
    };
    // A handful of canvases, sorted at every pointer event: an insertion sort needs no buffer,
    // where std::stable_sort would allocate one each time.
    for (std::size_t i = 1; i < roots_.size(); ++i)
        for (std::size_t j = i; j > 0 && before(j, j - 1); --j) {
            std::swap(roots_[j], roots_[j - 1]);
            std::swap(rootKeys_[j], rootKeys_[j - 1]);
        }
}

UISystem::Context UISystem::BeginLayout() {
    CollectRoots();
    elements_.clear();
    laidOut_ = 0;
    if (elements_.capacity() < kElementsAhead) elements_.reserve(kElementsAhead);
    // Their parts too: a screen reaching a new count of elements then reads into room made here.
    if (parts_.size() < kElementsAhead) {
        parts_.resize(kElementsAhead);
        for (ObjectParts& parts : parts_) parts.MakeRoom();
    }
    const Vector2 view = View();
    const float s = ScaleFor(view);
    Context root;
    root.map = {s, s, 0, 0};
    root.parentLocal = {0, 0, view.x / s, view.y / s};
    return root;
}

const std::vector<UISystem::Element>& UISystem::Layout() {
    const Context root = BeginLayout();
    for (GameObject* r : roots_)
        if (IsRoot(*r) && r->ActiveSelf()) Visit<false>(*r, root);
    return elements_;
}

// The same pass as Layout, which keeps of each element only what a tap on it would need: the
// topmost element hit is the last one hit in drawing order. The elements are not kept.
UISystem::Hit UISystem::Land(Vector2 p, const ObjectParts*& handlerParts) {
    const Context root = BeginLayout();
    landing_ = {};
    landingAt_ = p;
    for (GameObject* r : roots_)
        if (IsRoot(*r) && r->ActiveSelf()) Visit<true>(*r, root);
    if (!landing_.object) return {};
    handlerParts = &parts_[landing_.handlerIndex];
    Hit hit;
    hit.object = landing_.object;
    hit.handler = landing_.handler;
    hit.interactable = landing_.handlerGroupsAllowInput && handlerParts->SelectablesInteractable();
    return hit;
}

template <bool kLanding>
void UISystem::Visit(GameObject& object, const Context& parent) {
    // The parts of the object laid out at this place last time are kept, as long as it is still
    // the same object with the same components.
    const std::size_t index = laidOut_++;
    if (parts_.size() <= index) parts_.resize(index + 1);
    parts_[index].Refresh(object);
    const Scan scan = ScanParts(parts_[index]);
    // A tap lands on nothing that catches nothing, and where an element sits matters else only to
    // its children switched on (and its layout group, which arranges only those): one without any
    // that catches nothing is done with once its parts are known.
    if constexpr (kLanding)
        if (!scan.target && std::none_of(object.Children().begin(), object.Children().end(),
                                         [](const GameObject* child) { return child->ActiveSelf(); }))
            return;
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
    ctx.map.bx = parent.map.ax * pivot.x * (1 - scale.x) + parent.map.bx;
    ctx.map.by = parent.map.ay * pivot.y * (1 - scale.y) + parent.map.by;
    ctx.parentLocal = local;
    if (scan.group) {
        ctx.alpha *= scan.group->alpha;
        ctx.interactable = ctx.interactable && scan.group->interactable;
        ctx.blocks = ctx.blocks && scan.group->blocksRaycasts;
    }
    ctx.groupsAllowInput = ctx.groupsAllowInput && scan.groupsAllowInput;
    if (scan.handler) {
        ctx.handler = &object;
        ctx.handlerIndex = index;
        ctx.handlerGroupsAllowInput = ctx.groupsAllowInput;
    }

    if (!kLanding || (scan.target && ctx.blocks)) {
        const float x0 = ctx.map.ax * local.x + ctx.map.bx;
        const float x1 = ctx.map.ax * (local.x + local.width) + ctx.map.bx;
        const float y0 = ctx.map.ay * local.y + ctx.map.by;
        const float y1 = ctx.map.ay * (local.y + local.height) + ctx.map.by;
        const Rect rect{std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
        if constexpr (kLanding) {
            if (rect.Contains(landingAt_)) {
                landing_.object = &object;
                landing_.handler = ctx.handler ? ctx.handler : &object;
                landing_.handlerIndex = ctx.handler ? ctx.handlerIndex : index;
                landing_.handlerGroupsAllowInput =
                    ctx.handler ? ctx.handlerGroupsAllowInput : ctx.groupsAllowInput;
            }
        } else {
            Element e;
            e.object = &object;
            e.rect = rect;
            e.alpha = ctx.alpha;
            e.scale = std::fabs(ctx.map.ay);
            e.groupInteractable = ctx.interactable;
            e.blocksRaycasts = ctx.blocks;
            e.target = scan.target;
            e.handler = ctx.handler;
            e.handlerIndex = ctx.handler ? ctx.handlerIndex : index;
            e.groupsAllowInput = ctx.groupsAllowInput;
            elements_.push_back(e);
        }
    }

    if (scan.layout) ArrangeChildren(*scan.layout);
    for (GameObject* child : object.Children())
        if (child->ActiveSelf()) Visit<kLanding>(*child, ctx);
}

// Layout of one element on demand, outside the frame's pass (RectTransform::ScreenRect).
Rect ComputeScreenRect(const GameObject& object) {
    std::vector<const GameObject*> chain;
    for (const GameObject* o = &object; o; o = o->Parent()) chain.push_back(o);
    std::reverse(chain.begin(), chain.end());
    UISystem* sys = UISystem::Get();
    const Vector2 view = sys ? sys->View() : Vector2{kReferenceWidth, kReferenceHeight};
    const float s = sys ? UISystem::ScaleFor(view) : 1;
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
        bx = ax * pivot.x * (1 - scale.x) + bx;
        by = ay * pivot.y * (1 - scale.y) + by;
        ax *= scale.x;
        ay *= scale.y;
        parentLocal = local;
        if (i + 1 < chain.size())
            if (auto* lg = o.GetComponent<LayoutGroup>(); lg && lg->Enabled()) ArrangeChildren(*lg);
    }
    const float x0 = ax * local.x + bx, x1 = ax * (local.x + local.width) + bx;
    const float y0 = ay * local.y + by, y1 = ay * (local.y + local.height) + by;
    return {std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
}

}  // namespace Engine::UI
