// Telling an object's UI components apart, once per object.
#include "runtime/ui/object_parts.h"

#include <algorithm>

namespace Engine::UI {

namespace {
// In the order the layout has always asked: a component answers to the first kind it is.
bool Classify(Component* c, Part& part) {
    // Read hands in the same Part for each component, so without this reset a flag such as button
    // would carry over from the one before.
    part = Part{};
    part.component = c;
    if (dynamic_cast<Graphic*>(c)) {
        part.kind = Part::Kind::Graphic;
        part.image = dynamic_cast<Image*>(c) != nullptr;
        part.text = dynamic_cast<Text*>(c) != nullptr;
    } else if (dynamic_cast<Selectable*>(c)) {
        part.kind = Part::Kind::Selectable;
        part.button = dynamic_cast<Button*>(c) != nullptr;
        part.field = dynamic_cast<InputField*>(c) != nullptr;
    } else if (dynamic_cast<InputArea*>(c)) {
        part.kind = Part::Kind::InputArea;
    } else if (dynamic_cast<RectTransform*>(c)) {
        part.kind = Part::Kind::Rect;
    } else if (dynamic_cast<CanvasGroup*>(c)) {
        part.kind = Part::Kind::Group;
    } else if (dynamic_cast<LayoutGroup*>(c)) {
        part.kind = Part::Kind::Layout;
    } else if (dynamic_cast<Canvas*>(c)) {
        part.kind = Part::Kind::Canvas;
    } else {
        return false;
    }
    return true;
}
}  // namespace

void ObjectParts::Read(GameObject& object) {
    object_ = &object;
    // A later object could get the same address; the expired life then makes Describes answer no.
    life_ = object.Life();
    // Counts the components Classify turns down too, since Describes compares against the full
    // list.
    count_ = object.Components().size();
    // Clearing keeps the capacity, so the room from MakeRoom serves again.
    parts_.clear();
    live_.clear();
    rect_ = nullptr;
    canvas_ = false;
    Part part;
    for (const auto& owned : object.Components()) {
        if (!Classify(owned.get(), part)) continue;
        parts_.push_back(part);
        if (part.kind == Part::Kind::Rect) {
            if (!rect_) rect_ = static_cast<RectTransform*>(part.component);
        } else if (part.kind == Part::Kind::Canvas) {
            canvas_ = true;
        } else {
            // An object with a RectTransform, an Image and a Button ends with three entries in
            // parts_ and two here.
            live_.push_back(part);
        }
    }
}

// Takes the first in component order, enabled or not; null when there is none.
InputField* ObjectParts::FirstField() const {
    for (const Part& p : parts_)
        if (p.field) return static_cast<InputField*>(p.component);
    return nullptr;
}

InputArea* ObjectParts::FirstArea() const {
    for (const Part& p : parts_)
        if (p.kind == Part::Kind::InputArea) return static_cast<InputArea*>(p.component);
    return nullptr;
}

// Flags are read at each call, so a switch needs no new Read. One enabled Selectable with
// interactable off makes this false; a disabled one has no say, and an object without any gives
// true.
bool ObjectParts::SelectablesInteractable() const {
    return std::none_of(parts_.begin(), parts_.end(), [](const Part& p) {
        if (p.kind != Part::Kind::Selectable) return false;
        const auto* s = static_cast<const Selectable*>(p.component);
        return s->Enabled() && !s->interactable;
    });
}

}  // namespace Engine::UI
