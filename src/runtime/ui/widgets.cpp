// The UI components, the scene-building helpers and the input facades.
#include <algorithm>
#include <typeinfo>

#include "platform/input.h"
#include "platform/ui.h"
#include "runtime/ui/ui_system.h"

namespace Engine::UI {

namespace {
// Called from each component's Awake below, so the UI system hears of an object as soon as one of
// its UI components wakes. An object that carries several of them is noted once per component.
// With no UI system the call does nothing.
void NoteObject(GameObject& object) {
    if (UISystem* s = UISystem::Get()) s->Note(object);
}

// Counts the bytes that start a UTF-8 character, skipping continuation bytes, whose top two bits
// are 10. "é" is the bytes C3 A9 and counts as one.
std::size_t CountCharacters(const std::string& s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `count` characters of a UTF-8 string.
std::string FirstCharacters(const std::string& s, std::size_t count) {
    std::size_t seen = 0;
    // The counter moves only on bytes that start a character, so the cut never falls inside one.
    // For "aéb" and a count of 2, the start byte of "b" at offset 3 finds two already seen, and
    // the first three bytes, "aé", are returned.
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && seen++ == count) return s.substr(0, i);
    // Reached when the string holds no more than `count` characters.
    return s;
}
}  // namespace

void Graphic::Awake() {
    NoteObject(gameObject());
}
void RectTransform::Awake() {
    NoteObject(gameObject());
}
void Canvas::Awake() {
    NoteObject(gameObject());
}
void CanvasGroup::Awake() {
    NoteObject(gameObject());
}
void Selectable::Awake() {
    NoteObject(gameObject());
}
void InputArea::Awake() {
    NoteObject(gameObject());
}
void LayoutGroup::Awake() {
    NoteObject(gameObject());
}

void RectTransform::Stretch(float inset) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    anchoredPosition = {};
    // With the anchors on the parent's corners, the size is relative to the parent's: an inset of
    // 10 gives -20, 10 off each side.
    sizeDelta = {-2 * inset, -2 * inset};
}

Rect RectTransform::ScreenRect() const {
    return ComputeScreenRect(gameObject());
}

// One enabled CanvasGroup with its flag off, on this object or any ancestor, is enough to block
// the control; a disabled group has no say. Whether the object itself is active is not asked here,
// so callers test IsActiveAndEnabled as well.
bool Selectable::IsInteractable() const {
    if (!interactable) return false;
    // Every group counts, not only the first on each object. CanvasGroup is final, so its exact type
    // tells it apart, far cheaper than a failing dynamic_cast on every other component; and as its
    // first virtual function is defined in this file, its type_info is the only one there is, so
    // its address tells it too, without the name comparison type_info's == makes for every other.
    for (const GameObject* o = &gameObject(); o; o = o->Parent())
        for (const auto& owned : o->Components()) {
            const Component& c = *owned;
            if (&typeid(c) != &typeid(CanvasGroup)) continue;
            const auto& g = static_cast<const CanvasGroup&>(c);
            if (g.Enabled() && !g.interactable) return false;
        }
    return true;
}

void Selectable::OnPointerDown(const PointerEventData&) {
    pressed_ = true;
}
void Selectable::OnPointerUp(const PointerEventData&) {
    pressed_ = false;
}

// The result tells whether the listeners were invoked, not what they did.
bool Button::Click() {
    if (!IsActiveAndEnabled() || !IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

// Focus is kept in the UI system, not in the field, so at most one field can have it.
bool InputField::IsFocused() const {
    UISystem* s = UISystem::Find();
    return s && s->Focused() == this;
}

void InputField::ActivateInputField() {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    if (UISystem* s = UISystem::Get()) s->Focus(this);
}

void InputField::DeactivateInputField() {
    // Focus is cleared only if this field holds it; otherwise disabling one field would take the
    // focus from another.
    if (UISystem* s = UISystem::Find(); s && s->Focused() == this) s->Focus(nullptr);
}

void InputField::SetTextWithNotify(std::string value) {
    // The limit counts characters, not bytes, and zero or less means no limit.
    if (characterLimit > 0 && CountCharacters(value) > static_cast<std::size_t>(characterLimit))
        value = FirstCharacters(value, static_cast<std::size_t>(characterLimit));
    // Compared after the cut: with a limit of 3 and the text "abc", setting "abcd" changes nothing
    // and raises no event.
    if (value == text) return;
    text = std::move(value);
    // The caret is an offset in bytes and must not lie past the end: at 5, it moves to 2 when the
    // text shrinks to two bytes. This is done before the event, so listeners see text and caret in
    // step.
    caretPosition = std::min(caretPosition, text.size());
    onValueChanged.Invoke(text);
}

void InputField::OnPointerDown(const PointerEventData& event) {
    Selectable::OnPointerDown(event);
    ActivateInputField();
}

// Gives up the focus, so that typed text is not directed at a disabled field.
void InputField::OnDisable() {
    Selectable::OnDisable();
    DeactivateInputField();
}

// Building blocks.

void Place(GameObject& object, const Placement& placement) {
    auto* rt = object.GetComponent<RectTransform>();
    if (!rt) rt = object.AddComponent<RectTransform>();
    // A stretched placement fills the parent with no inset; its anchor, pivot, position and size
    // are ignored.
    if (placement.stretch) {
        rt->Stretch();
        return;
    }
    rt->SetAnchor(placement.anchor);
    rt->pivot = placement.pivot;
    rt->anchoredPosition = placement.position;
    rt->sizeDelta = placement.size;
}

GameObject* CreateCanvas(std::string name, int sortingOrder) {
    GameObject* o = CreateObject(std::move(name));
    o->AddComponent<Canvas>()->sortingOrder = sortingOrder;
    o->AddComponent<RectTransform>()->Stretch();
    return o;
}

GameObject* CreateElement(GameObject* parent, std::string name, const Placement& placement) {
    GameObject* o = CreateObject(std::move(name), parent);
    Place(*o, placement);
    return o;
}

Image* CreateImage(GameObject* parent, std::string name, const Placement& placement, std::string sprite,
                   Color color) {
    auto* image = CreateElement(parent, std::move(name), placement)->AddComponent<Image>();
    image->sprite = std::move(sprite);
    image->color = color;
    return image;
}

Text* CreateText(GameObject* parent, std::string name, std::string text, const Placement& placement,
                 float fontSize, Color color, TextAnchor alignment) {
    auto* t = CreateElement(parent, std::move(name), placement)->AddComponent<Text>();
    t->text = std::move(text);
    t->fontSize = fontSize;
    t->color = color;
    t->alignment = alignment;
    return t;
}

Button* CreateButton(GameObject* parent, std::string name, std::string label, const Placement& placement,
                     std::string sprite, Color color) {
    Image* image = CreateImage(parent, std::move(name), placement, std::move(sprite), color);
    // The button shares the image's object, while the label is a child stretched over it, where
    // FindText can reach it.
    auto* button = image->gameObject().AddComponent<Button>();
    Placement fill;
    fill.stretch = true;
    CreateText(&image->gameObject(), "Text", std::move(label), fill, 44, {0.12f, 0.12f, 0.12f, 1});
    return button;
}

InputField* CreateInputField(GameObject* parent, std::string name, std::string placeholder,
                             const Placement& placement) {
    Image* image = CreateImage(parent, std::move(name), placement);
    auto* field = image->gameObject().AddComponent<InputField>();
    field->placeholder = std::move(placeholder);
    return field;
}

// Covers the whole parent without an Image of its own. The Button is returned so that the caller
// can attach to its onClick.
Button* CreateInputArea(GameObject* parent, std::string name) {
    Placement fill;
    fill.stretch = true;
    GameObject* o = CreateElement(parent, std::move(name), fill);
    o->AddComponent<InputArea>();
    return o->AddComponent<Button>();
}

Text* FindText(GameObject& object) {
    return object.GetComponentInChildren<Text>(true);
}

// View and input facades.

void SetViewSize(int width, int height) {
    if (UISystem* s = UISystem::Get()) s->SetManualView(width, height);
}

Vector2 ViewSize() {
    UISystem* s = UISystem::Get();
    // Without a UI system the view is taken to be the reference size, which agrees with the scale
    // of 1 that CanvasScale then gives.
    return s ? s->View() : Vector2{kReferenceWidth, kReferenceHeight};
}

float CanvasScale() {
    UISystem* s = UISystem::Get();
    return s ? s->Scale() : 1;
}

void InjectPointerDown(float x, float y, int pointerId) {
    Input::PushPointer(Input::Kind::PointerDown, {x, y}, pointerId);
}

void InjectPointerUp(float x, float y, int pointerId) {
    Input::PushPointer(Input::Kind::PointerUp, {x, y}, pointerId);
}

// Keys take two routes: Escape, Space and P become ordinary key input, while editing keys are
// queued as edits for the UI system.
void InjectKey(Key key) {
    // Pushes the release right after the press, so an injected key is not left held down.
    auto press = [](Input::Key k) {
        Input::PushKey(Input::Kind::KeyDown, k);
        Input::PushKey(Input::Kind::KeyUp, k);
    };
    auto edit = [](UISystem::Edit e) {
        if (UISystem* s = UISystem::Get()) s->QueueEdit(e);
    };
    switch (key) {
        case Key::Back:
            // While a field has the focus, Back leaves the field instead of sending Escape, so
            // BackKeyDown does not report that press. The choice is made at the moment of
            // injection.
            if (WantsTextInput())
                edit(UISystem::Edit::Leave);
            else
                press(Input::Key::Escape);
            break;
        case Key::Space:
            press(Input::Key::Space);
            break;
        case Key::Pause:
            press(Input::Key::P);
            break;
        case Key::Backspace:
            edit(UISystem::Edit::Backspace);
            break;
        case Key::Enter:
            edit(UISystem::Edit::Enter);
            break;
        case Key::Delete:
            edit(UISystem::Edit::Delete);
            break;
        case Key::Left:
            edit(UISystem::Edit::Left);
            break;
        case Key::Right:
            edit(UISystem::Edit::Right);
            break;
        case Key::Home:
            edit(UISystem::Edit::Home);
            break;
        case Key::End:
            edit(UISystem::Edit::End);
            break;
        case Key::Tab:
            edit(UISystem::Edit::Tab);
            break;
        case Key::ShiftTab:
            edit(UISystem::Edit::ShiftTab);
            break;
    }
}

void InjectText(std::string_view text) {
    // The view is copied into a string because the caller's buffer need not outlive this call.
    if (UISystem* s = UISystem::Get()) s->QueueEdit(UISystem::Edit::Text, std::string(text));
}

void SetComposition(std::string_view text) {
    if (UISystem* s = UISystem::Get()) s->SetComposition(std::string(text));
}

// Only the centre point is passed on, not the element, so the tap goes to whatever is hit at that
// position.
void InjectTap(const GameObject& element) {
    const Vector2 c = ComputeScreenRect(element).Center();
    InjectPointerDown(c.x, c.y);
    InjectPointerUp(c.x, c.y);
}

bool BackKeyDown() {
    return Input::GetKeyDown(Input::Key::Escape);
}

bool IsHeld(const GameObject& handler) {
    UISystem* s = UISystem::Find();
    return s && s->IsHeld(handler);
}

bool WantsTextInput() {
    UISystem* s = UISystem::Find();
    return s && s->Focused();
}

// Empty rectangle when no field has the focus.
Rect TextInputRect() {
    UISystem* s = UISystem::Find();
    InputField* field = s ? s->Focused() : nullptr;
    return field ? ComputeScreenRect(field->gameObject()) : Rect{};
}

GameObject* ObjectAt(Vector2 viewPosition) {
    UISystem* s = UISystem::Get();
    if (!s) return nullptr;
    const UISystem::Hit hit = s->HitTest(viewPosition);
    // Null also covers a hit on something that is not interactable, so it does not prove that the
    // spot is empty.
    return hit.interactable ? hit.handler : nullptr;
}

}  // namespace Engine::UI
