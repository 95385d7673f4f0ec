// A sprite renderer's bounds: its sprite's box, scaled and turned with its object.
#include <cmath>

#include "platform/render.h"

namespace Engine {

Engine::Bounds SpriteRenderer::Bounds() const {
    Engine::Bounds b;
    const Vector3 p = gameObject().Position();
    b.center = p;
    if (sprite.shape == SpriteShape::None) return b;
    const Vector3 scale = gameObject().LossyScale();
    const float hx = std::fabs(sprite.size.x * scale.x) / 2;
    const float hy = std::fabs(sprite.size.y * scale.y) / 2;
    const float radians = gameObject().RotationZ() * 3.14159265358979f / 180.0f;
    const float c = std::fabs(std::cos(radians));
    const float s = std::fabs(std::sin(radians));
    // Turned boxes grow to hold their corners; an upright one is exactly its size.
    const float ex = s == 0 ? hx : hx * c + hy * s;
    const float ey = s == 0 ? hy : hx * s + hy * c;
    b.extents = {ex, ey, 0};
    b.size = {ex * 2, ey * 2, 0};
    return b;
}

}  // namespace Engine
