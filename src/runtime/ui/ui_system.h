#pragma once
// The UI's frame system: lays out the UI trees, routes pointer, key and text input to their
// elements at frame stage 1, and paints them as an overlay of the render system at stage 7.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui.h"
#include "runtime/runtime.h"
#include "runtime/ui/object_parts.h"

namespace Engine {
class RenderSystem;
}

namespace Engine::UI {

class UISystem : public FrameSystem {
public:
    explicit UISystem(Runtime& runtime);
    ~UISystem() override;
    UISystem(const UISystem&) = delete;
    UISystem& operator=(const UISystem&) = delete;

    // The live runtime's UI system, made on first use; null without a runtime.
    static UISystem* Get();
    // Without making one.
    static UISystem* Find();

    void OnInput() override;
    void OnTweens() override;

    // A UI component woke on this object: its tree takes part in layout, input and drawing.
    void Note(GameObject& object);

    // One laid-out object, in draw order.
    struct Element {
        GameObject* object = nullptr;
        Rect rect;        // view pixels
        float alpha = 1;  // product of the CanvasGroups above and on it
        float scale = 1;  // vertical scale from reference pixels to view pixels
        bool groupInteractable = true;
        bool blocksRaycasts = true;
        bool target = false;            // something on it catches pointers
        GameObject* handler = nullptr;  // where its pointer events go
        std::size_t handlerIndex = 0;   // the element of the handler (its own without one)
        bool groupsAllowInput = true;   // no enabled CanvasGroup on it or above is non-interactable
    };
    const std::vector<Element>& Layout();

    struct Hit {
        GameObject* object = nullptr;   // the element hit
        GameObject* handler = nullptr;  // where its events go
        bool interactable = false;      // the handler accepts the pointer
    };
    Hit HitTest(Vector2 viewPosition);

    Vector2 View() const;
    void SetManualView(int width, int height);
    float Scale() const;
    // The scale for a view of that size.
    static float ScaleFor(Vector2 view);

    // Typed text and editing keys for the focused field, delivered at the next stage 1.
    enum class Edit { Text, Backspace, Delete, Left, Right, Home, End, Tab, ShiftTab, Enter, Leave };
    void QueueEdit(Edit edit, std::string text = {});

    InputField* Focused() const { return focused_.Get(); }
    bool IsHeld(const GameObject& handler) const;
    void Focus(InputField* field);
    void SetComposition(std::string text) { composition_ = std::move(text); }
    const std::string& Composition() const { return composition_; }
    // The caret shows for the first half of each second (unscaled) since the last edit or focus.
    bool CaretVisible() const;

    void Paint(RenderSystem& render);

private:
    struct Noted {
        GameObject* object;
        std::weak_ptr<const int> life;
    };
    struct Press {
        int pointerId;
        GameObject* handler;
        std::weak_ptr<const int> life;
    };
    struct Mapping {
        // view = a * local + b, per axis
        float ax = 1, ay = 1, bx = 0, by = 0;
    };
    struct Context {
        Mapping map;
        Rect parentLocal;
        float alpha = 1;
        bool interactable = true;
        bool blocks = true;
        bool groupsAllowInput = true;
        bool handlerGroupsAllowInput = true;  // the handler element's groupsAllowInput
        GameObject* handler = nullptr;
        std::size_t handlerIndex = 0;
    };
    // Where a tap lands, found while laying out.
    struct Landing {
        GameObject* object = nullptr;
        GameObject* handler = nullptr;
        std::size_t handlerIndex = 0;
        bool handlerGroupsAllowInput = true;
    };

    void CollectRoots();
    // The distinct roots of the noted objects, found again only when the tree may have changed.
    void FindRootCandidates();
    // What every layout pass does first; the context of the roots.
    Context BeginLayout();
    // Lays out the object, switched on itself, and its tree: keeping each element, or (landing) only
    // the last one a tap at landingAt_ hits.
    template <bool kLanding>
    void Visit(GameObject& object, const Context& parent);
    // HitTest, and the parts of the handler hit, good until the next layout. A layout pass of its
    // own that keeps no elements: Layout must be asked for them again.
    Hit Land(Vector2 viewPosition, const ObjectParts*& handlerParts);
    void PointerDown(int pointerId, Vector2 position);
    void PointerUp(int pointerId, Vector2 position);
    void SpaceDown();
    void SpaceUp();
    // To each active and enabled component the handler had at first, while it lives.
    void Deliver(GameObject& handler, const std::weak_ptr<const int>& handlerLife, bool down,
                 const PointerEventData& data);
    // The queued edits; called only with some queued.
    void ApplyEdits();
    void PaintField(RenderSystem& rs, const InputField& field, const Element& e);
    struct PendingEdit;
    void ApplyEdit(InputField& field, const PendingEdit& edit);
    // The next (or previous) field that can take focus, in draw order, from the focused one.
    InputField* NeighbourField(bool forward);
    // Keeps the paint callback on the live render system.
    void SyncOverlay();
    void MoveOverlay(RenderSystem* rs);

    Runtime& runtime_;
    std::vector<Noted> noted_;
    struct RootCandidate {
        GameObject* root;
        const Canvas* canvas;  // its first, the one that sorts it
        std::size_t place;     // among the top-level objects, looked up when first needed
        // As the last layout found them: whether it is on, and its canvas's sorting order.
        bool on;
        int order;
    };
    // In the order their first noted object was noted. They hold while no object is made, moved to
    // another parent or destroyed, and no component attached (which every change of an object's root,
    // its components or its place among the top-level objects takes), and no object was freed since:
    // a tree is marked destroyed before its objects' callbacks run and freed after.
    std::vector<RootCandidate> candidates_;
    std::uint64_t candidatesShape_ = ~std::uint64_t{0};
    std::size_t candidatesObjects_ = 0;
    std::size_t candidatesNoted_ = 0;
    std::vector<GameObject*> roots_;
    std::vector<Element> elements_;  // the last Layout's; empty after a landing
    std::size_t laidOut_ = 0;        // elements laid out so far in this pass
    Landing landing_;
    Vector2 landingAt_;
    // The parts of the object laid out at each place in the last layout.
    std::vector<ObjectParts> parts_;
    // The roots' canvas sorting order (read at each layout: game code sets it) and candidate.
    std::vector<std::pair<int, RootCandidate*>> rootKeys_;
    std::vector<Press> presses_;
    struct PendingEdit {
        Edit edit;
        std::string text;
    };
    std::vector<PendingEdit> edits_;
    Ref<InputField> focused_;
    std::string composition_;
    double caretEpoch_ = 0;
    int manualWidth_ = static_cast<int>(kReferenceWidth);
    int manualHeight_ = static_cast<int>(kReferenceHeight);
    RenderSystem* overlayOn_ = nullptr;
    int overlayId_ = 0;
    // The overlay callback outlives nothing it should not: it checks this token first.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

// Places the children of a LayoutGroup's object.
void ArrangeChildren(const LayoutGroup& group);
// An object's rect in view pixels, laid out from its root now.
Rect ComputeScreenRect(const GameObject& object);

}  // namespace Engine::UI
