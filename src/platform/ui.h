#pragma once
// Screen-space UI: rects laid out in a 1920x1080 reference canvas, texts, images, buttons, groups,
// text fields and the full-screen input area, and the pointer and key input that drives them.
//
// Layout. Every object tree holding a UI component takes part; its top-level object is its canvas,
// which covers the whole view: scaled uniformly by min(view / reference), it grows on the longer
// side, so stretched elements always reach the edges. Coordinates are reference pixels with the
// origin at the top left and y growing downwards, like pointer positions. An object without a
// RectTransform fills its parent's rect. An object's local scale (tweens use it) scales it and its
// children about its pivot.
//
// Order. Canvases draw by sortingOrder, then in top-level order; inside a tree parents draw before
// children and later siblings over earlier ones. Pointers hit the topmost element first.
//
// Input (frame stage 1). A pointer down goes to the topmost active element under it that is a
// raycast target (a Graphic with raycastTarget, a Selectable, an InputArea), unless a CanvasGroup
// above it has blocksRaycasts off. The event then goes to the nearest object, from the one hit
// upwards, that carries a Selectable or an InputArea (or to the hit object itself): every active
// component there gets OnPointerDown, and later OnPointerUp, wherever the pointer is released. A
// release over the same object is a click. A non-interactable Selectable still catches the pointer
// but gets nothing. Space presses and releases the topmost active InputArea.
//
// Drawing (frame stage 7) comes after the world, as an overlay of the render system; the view
// size is the render system's frame.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/pointer.h"
#include "platform/render.h"
#include "platform/ui_image.h"

namespace Engine::UI {

// The sound group a pointer's click on a button plays (not a tap of the playing area).
inline constexpr std::string_view kButtonPressSound = "ButtonPress";

inline constexpr float kReferenceWidth = 1920;
inline constexpr float kReferenceHeight = 1080;

// An axis-aligned rectangle; x, y is its top-left corner.
struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    Vector2 Center() const { return {x + width / 2, y + height / 2}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Where an element sits inside its parent's rect. Anchors and pivot are fractions (0,0 = top left).
// With both anchors equal, sizeDelta is the size; otherwise the element spans the anchors plus
// sizeDelta. anchoredPosition moves the pivot away from its anchor point.
class RectTransform final : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100, 100};

    void SetAnchor(Vector2 anchor) { anchorMin = anchorMax = anchor; }
    // Fill the parent, inset by `inset` reference pixels on every side.
    void Stretch(float inset = 0);
    // This element's rect in view pixels, from the current layout of its ancestors.
    Rect ScreenRect() const;

    void Awake() override;
};

// The root of a UI tree; orders whole trees against each other.
class Canvas final : public Component {
public:
    int sortingOrder = 0;
    void Awake() override;
};

// Applies to everything below it: alpha multiplies drawing, interactable=false turns Selectables
// off, blocksRaycasts=false lets pointers pass through.
class CanvasGroup final : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    void Awake() override;
};

// A label. '\n' breaks lines; the alignment places the block inside the rect. The inline markup
// <sprite name="X"> draws sprite X at the text's height. A text too big for its rect breaks at
// spaces and shrinks down to minFontSize; a word that fits no line even then (a transaction hash,
// an e-mail address) is shortened in the middle, and lines past the rect's height are dropped.
class Text final : public Graphic {
public:
    Text() { raycastTarget = false; }
    std::string text;
    float fontSize = 36;    // reference pixels per line
    float minFontSize = 0;  // 0: 60% of fontSize
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;

    // Where the last drawn frame put the text, in view pixels (empty before it is first drawn).
    Rect DrawnBounds() const { return fitted.bounds; }

    // The painter's layout of the text, kept while the text, its size and its rect stay the same.
    struct Fitted {
        std::string source;
        float width = -1, height = -1, px = -1;
        bool bold = false;
        std::string lines;
        float linesPx = 0;
        Vector2 size;  // of the drawn block
        Rect bounds;
    };
    mutable Fitted fitted;
};

// A list of callbacks like a button's click: scene bindings (persistent) and listeners added at run
// time. Invoke runs the list as it stood when it began: scene bindings first, then run-time
// listeners in the order added.
template <class... Args>
class UIEvent {
public:
    using Function = std::function<void(Args...)>;

    // A run-time listener; the id removes just this one.
    int AddListener(Function fn) {
        listeners_.push_back({++nextId_, 0, std::move(fn)});
        return nextId_;
    }
    void RemoveListener(int id) {
        for (Entry& e : listeners_)
            if (e.id == id && e.removedAt == 0) e.removedAt = ++removals_;
        Compact();
    }
    // Removes every run-time listener; scene bindings stay.
    void RemoveAllListeners() {
        for (Entry& e : listeners_)
            if (e.removedAt == 0) e.removedAt = ++removals_;
        Compact();
    }
    // A binding made by the scene data.
    void AddPersistentListener(Function fn) { persistent_.push_back(std::move(fn)); }
    std::size_t ListenerCount() const {
        return static_cast<std::size_t>(std::count_if(listeners_.begin(), listeners_.end(),
                                                      [](const Entry& e) { return e.removedAt == 0; }));
    }
    std::size_t PersistentListenerCount() const { return persistent_.size(); }

    // Walks the lists in place, without copying them: listeners added meanwhile are past the end it
    // walks to, listeners removed meanwhile are only marked until the outermost Invoke ends.
    void Invoke(Args... args) const {
        const std::size_t persistentCount = persistent_.size(), listenerCount = listeners_.size();
        const std::uint64_t removalsBefore = removals_;
        ++invoking_;
        for (std::size_t i = 0; i < persistentCount; ++i) {
            // A copy: the callee may add bindings and move the list.
            const Function fn = persistent_[i];
            if (fn) fn(args...);
        }
        for (std::size_t i = 0; i < listenerCount && i < listeners_.size(); ++i) {
            const Entry& e = listeners_[i];
            if (e.removedAt != 0 && e.removedAt <= removalsBefore) continue;
            const Function fn = e.fn;
            if (fn) fn(args...);
        }
        --invoking_;
        Compact();
    }

private:
    struct Entry {
        int id;
        std::uint64_t removedAt;  // 0 while listening
        Function fn;
    };
    void Compact() const {
        if (invoking_ == 0) std::erase_if(listeners_, [](const Entry& e) { return e.removedAt != 0; });
    }
    std::vector<Function> persistent_;
    mutable std::vector<Entry> listeners_;
    mutable int invoking_ = 0;
    std::uint64_t removals_ = 0;
    int nextId_ = 0;
};

// Something the player operates. Non-interactable (itself or through a CanvasGroup) it draws its
// graphic dimmed and ignores the pointer.
class Selectable : public Component {
public:
    bool interactable = true;
    // Multiplies the colour of the Graphic on this object while not interactable / while held.
    Color disabledTint{0.78f, 0.78f, 0.78f, 0.5f};
    Color pressedTint{0.78f, 0.78f, 0.78f, 1};

    // Its own flag and every CanvasGroup above it.
    bool IsInteractable() const;
    // True between a pointer going down on it and that pointer going up.
    bool IsPressed() const { return pressed_; }

    void Awake() override;
    void OnPointerDown(const PointerEventData& event) override;
    void OnPointerUp(const PointerEventData& event) override;
    void OnDisable() override { pressed_ = false; }

private:
    bool pressed_ = false;
};

class Button final : public Selectable {
public:
    using ButtonClickedEvent = UIEvent<>;
    ButtonClickedEvent onClick;

    // Clicks it as a pointer would: only when active, enabled and interactable. True if it clicked.
    bool Click();
};

// A one-line text entry. A click (or Tab from the field before it) focuses it; typed text
// (InjectText, or the window's text input) goes in at the caret, which the arrow keys, Home and End
// move; Backspace and Delete remove a character. Enter submits (onSubmit) and ends the edit, as do
// the back key and a click elsewhere (without submitting). A password field shows a dot per
// character. Control characters never enter the text.
class InputField final : public Selectable {
public:
    enum class ContentType { Standard, EmailAddress, Password };

    std::string text;
    ContentType contentType = ContentType::Standard;
    // Byte offset into text, on a character boundary; focusing puts it at the end.
    std::size_t caretPosition = 0;
    std::string placeholder;
    int characterLimit = 0;  // 0: no limit; counted in characters, not bytes
    float fontSize = 36;
    Color textColor{0.1f, 0.1f, 0.1f, 1};
    Color placeholderColor{0.5f, 0.5f, 0.5f, 1};
    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;
    // Enter in the focused field; raised after onEndEdit.
    UIEvent<const std::string&> onSubmit;

    bool IsFocused() const;
    // Where the last drawn frame put the text (or the placeholder), in view pixels.
    Rect DrawnBounds() const { return drawnBounds; }
    mutable Rect drawnBounds;
    void ActivateInputField();
    void DeactivateInputField();
    // Sets the text as typing would (limit applied, onValueChanged raised when it changed).
    void SetTextWithNotify(std::string value);

    void OnPointerDown(const PointerEventData& event) override;
    void OnDisable() override;
};

// The full-screen input area of the playing HUD: a raycast target over its rect that needs no
// graphic, and the receiver of the Space key. Pointer callbacks and clicks reach the components of
// its object as for any element (the game's touch input and a Button's click binding sit there).
class InputArea final : public Component {
public:
    void Awake() override;
};

// Places the active children of its object in a row or column, in child order. Children keep
// their size along the axis; with expandCross they fill the cross axis (less padding).
class LayoutGroup final : public Component {
public:
    enum class Axis { Vertical, Horizontal };
    Axis axis = Axis::Vertical;
    float spacing = 0;
    float padding = 0;
    bool expandCross = true;
    void Awake() override;
};

// Building blocks for scene code. Every element gets a RectTransform.
struct Placement {
    Vector2 anchor{0.5f, 0.5f};
    Vector2 position;  // of the pivot, from the anchor point, reference pixels
    Vector2 size{100, 100};
    Vector2 pivot{0.5f, 0.5f};
    bool stretch = false;  // fill the parent (anchor, position and size are ignored)
};
void Place(GameObject& object, const Placement& placement);
inline Placement PlaceAt(Vector2 anchor, Vector2 position, Vector2 size, Vector2 pivot = {0.5f, 0.5f}) {
    Placement p;
    p.anchor = anchor;
    p.position = position;
    p.size = size;
    p.pivot = pivot;
    return p;
}
inline Placement Stretched() {
    Placement p;
    p.stretch = true;
    return p;
}
// A top-level canvas covering the view.
GameObject* CreateCanvas(std::string name, int sortingOrder = 0);
GameObject* CreateElement(GameObject* parent, std::string name, const Placement& placement);
Image* CreateImage(GameObject* parent, std::string name, const Placement& placement, std::string sprite = {},
                   Color color = {1, 1, 1, 1});
Text* CreateText(GameObject* parent, std::string name, std::string text, const Placement& placement,
                 float fontSize = 36, Color color = {1, 1, 1, 1},
                 TextAnchor alignment = TextAnchor::MiddleCenter);
// An image with a Button and a stretched child "Text" showing the label.
Button* CreateButton(GameObject* parent, std::string name, std::string label, const Placement& placement,
                     std::string sprite = {}, Color color = {1, 1, 1, 1});
InputField* CreateInputField(GameObject* parent, std::string name, std::string placeholder,
                             const Placement& placement);
// A stretched InputArea with a Button for the click binding.
Button* CreateInputArea(GameObject* parent, std::string name);

// The first Text on the object or below it (inactive ones included): a button's label, a HUD text.
Text* FindText(GameObject& object);

// The size of the view the UI is drawn into, in pixels. The render system sets it; 1920x1080 until
// then.
void SetViewSize(int width, int height);
Vector2 ViewSize();
// View pixels per reference pixel.
float CanvasScale();

// Input for headless runs, tests and the autopilot; positions are view pixels. Each is delivered in
// the next frame, like the window's events.
// While a field is focused, Back leaves the field instead of being the back key.
enum class Key { Back, Space, Pause, Backspace, Enter, Delete, Left, Right, Home, End, Tab, ShiftTab };
void InjectPointerDown(float x, float y, int pointerId = -1);
void InjectPointerUp(float x, float y, int pointerId = -1);
// Presses and releases the key within one frame.
void InjectKey(Key key);
// Text typed into the focused InputField (UTF-8).
void InjectText(std::string_view text);
// What an input method is composing, shown at the caret until it commits it as typed text (or
// empty to end the composition).
void SetComposition(std::string_view text);
// A press and release at the centre of an element's rect.
void InjectTap(const GameObject& element);

// The back key (Escape) went down in this frame.
bool BackKeyDown();
// True while an InputField is focused; the window turns its text input on then.
bool WantsTextInput();
// The focused field's rect in view pixels (where an input method places its window); a zero rect
// when none is focused.
Rect TextInputRect();
// The object a pointer at this view position would be delivered to; null when it lands on nothing.
GameObject* ObjectAt(Vector2 viewPosition);
// True while a pointer (or Space) that went down on this object has not come up. A release while
// the object was inactive reached none of its components, but it ends the hold here all the same.
bool IsHeld(const GameObject& handler);

}  // namespace Engine::UI
