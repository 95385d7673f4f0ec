// A sprite renderer's bounds: its sprite's box, scaled and turned with its object.
#include <cmath>

#include "platform/render.h"

namespace Engine {

Engine::Bounds SpriteRenderer::Bounds() const {
    Engine::Bounds b;
    const GameObject::WorldSpace space = gameObject().World();
    b.center = space.position;
    if (sprite.shape == SpriteShape::None) return b;
    const float hx = std::fabs(sprite.size.x * space.scale.x) / 2;
    const float hy = std::fabs(sprite.size.y * space.scale.y) / 2;
    const float radians = space.rotationZ * 3.14159265358979f / 180.0f;
    const float c = radians == 0 ? 1.0f : std::fabs(std::cos(radians));
    const float s = radians == 0 ? 0.0f : std::fabs(std::sin(radians));
    // Turned boxes grow to hold their corners; an upright one is exactly its size.
    const float ex = s == 0 ? hx : hx * c + hy * s;
    const float ey = s == 0 ? hy : hx * s + hy * c;
    b.extents = {ex, ey, 0};
    b.size = {ex * 2, ey * 2, 0};
    return b;
}

}  // namespace Engine
