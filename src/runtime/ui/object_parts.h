#pragma once
// The UI components of one object, each with its kind, found once with the casts that tell them
// apart. An object's components are only ever added, never taken off, so the list stays right
// while the object lives and its component count stays the same.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui.h"

namespace Engine::UI {

struct Part {
    enum class Kind : std::uint8_t { Graphic, Selectable, InputArea, Rect, Group, Layout, Canvas };
    Component* component = nullptr;
    Kind kind = Kind::Graphic;
    bool button = false;  // a Selectable that is a Button
    bool field = false;   // a Selectable that is an InputField
    bool image = false;   // a Graphic that is an Image
    bool text = false;    // a Graphic that is a Text
};

class ObjectParts {
public:
    // Whether these are still the parts of this object.
    bool Describes(const GameObject& object) const {
        return object_ == &object && count_ == object.Components().size() && !life_.expired();
    }
    void Read(GameObject& object);
    // Room for the parts of any usual object, made ahead so that reading one allocates nothing.
    void MakeRoom() {
        parts_.reserve(kPartsAhead);
        live_.reserve(kPartsAhead);
    }
    // Reads the object unless these already describe it.
    void Refresh(GameObject& object) {
        if (!Describes(object)) Read(object);
    }

    const std::vector<Part>& Parts() const { return parts_; }
    // What the layout takes from the parts that have nothing it reads anew each time: the first
    // RectTransform and whether there is a Canvas.
    RectTransform* FirstRect() const { return rect_; }
    bool HasCanvas() const { return canvas_; }
    // The other parts, whose enabled flags and fields the layout reads at each pass.
    const std::vector<Part>& LiveParts() const { return live_; }
    InputField* FirstField() const;
    InputArea* FirstArea() const;
    // No enabled Selectable on the object refuses the pointer.
    bool SelectablesInteractable() const;

private:
    static constexpr std::size_t kPartsAhead = 8;
    const GameObject* object_ = nullptr;
    std::weak_ptr<const int> life_;
    std::size_t count_ = 0;
    std::vector<Part> parts_;
    RectTransform* rect_ = nullptr;
    bool canvas_ = false;
    std::vector<Part> live_;
};

}  // namespace Engine::UI
