#pragma once
// The drawn size of a world object, read from its own sprite renderer.
#include "platform/object.h"
#include "platform/render.h"

namespace Calvora::Trundlo {

// World width of the object's sprite; 0 when it draws none.
inline float SpriteWidth(const Engine::GameObject& object) {
    const auto* renderer = object.GetComponent<Engine::SpriteRenderer>();
    return renderer ? renderer->Bounds().size.x : 0.0f;
}

}  // namespace Calvora::Trundlo
