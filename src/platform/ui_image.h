#pragma once
// Screen-space graphics: what the UI draws and what a pointer can land on. Layout, input and the
// other widgets are in platform/ui.h.
#include <string>

#include "platform/object.h"

namespace Engine::UI {

// Something drawn in screen space: its tint, and whether it catches pointers.
class Graphic : public Component {
public:
    Color color{1, 1, 1, 1};
    // A pointer landing on this graphic stops here instead of reaching what lies beneath.
    bool raycastTarget = true;

    void Awake() override;
};

// A sprite stretched over its rect. An empty sprite name draws a plain rectangle of `color`.
class Image final : public Graphic {
public:
    enum class FillMethod { Horizontal, Vertical };

    // A name from the sprite library (platform/render.h); its colour is multiplied by `color`.
    std::string sprite;
    // The part drawn, 0 to 1, growing from the left (Horizontal) or the bottom (Vertical); bars
    // and countdown rings set it.
    float fillAmount = 1;
    FillMethod fillMethod = FillMethod::Horizontal;
    // Degrees counter-clockwise about the rect's centre (a turning wheel); the rect itself stays.
    float rotation = 0;
};

}  // namespace Engine::UI
