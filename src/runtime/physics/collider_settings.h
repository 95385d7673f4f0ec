#pragma once
// A collider's own settings as last seen, kept to tell cheaply that its outline cannot have changed
// (its settings are plain fields, changed without notice). Box, circle and polygon colliders are
// told apart once, by their exact type; any other kind is never the same and has its outline
// compared instead.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/physics.h"
#include "runtime/physics/same_bits.h"

namespace Engine::detail {

class ColliderSettings {
public:
    enum class Kind : std::uint8_t { Box, Circle, Polygon, Other };
    static Kind KindOf(const Collider2D& collider);

    explicit ColliderSettings(Kind kind = Kind::Other) : kind_(kind) {}

    // Whether the collider's settings compare equal to the kept ones: then so does its outline.
    // Settings with the kept bits are equal unless a kept value is NaN (plain_ rules that out), so
    // the common case costs a few word compares; any other is compared as floats.
    bool Same(const Collider2D& c) const {
        if (kept_ && SameBits(c.offset, offset_)) {
            switch (kind_) {
                case Kind::Box:
                    if (SameBits(static_cast<const BoxCollider2D&>(c).size, size_)) return plain_;
                    break;
                case Kind::Circle:
                    if (SameBits(static_cast<const CircleCollider2D&>(c).radius, radius_)) return plain_;
                    break;
                case Kind::Polygon:
                    if (SamePointBits(static_cast<const PolygonCollider2D&>(c))) return plain_;
                    break;
                case Kind::Other:
                    return false;
            }
        }
        return SameValues(c);
    }
    void Keep(const Collider2D& c);

private:
    bool SamePointBits(const PolygonCollider2D& polygon) const;
    bool SameValues(const Collider2D& c) const;

    Kind kind_;
    bool kept_ = false;
    bool plain_ = false;  // no kept value is NaN
    Vector2 offset_;
    Vector2 size_;
    float radius_ = 0;
    std::size_t pointCount_ = 0;
    std::array<Vector2, Shape2D::kMaxPoints> points_{};
};

}  // namespace Engine::detail
