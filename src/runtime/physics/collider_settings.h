#pragma once
// A collider's own settings as last seen, kept to tell cheaply that its outline cannot have changed
// (its settings are plain fields, changed without notice). Box, circle and polygon colliders are
// told apart once, by their exact type; any other kind is never the same and has its outline
// compared instead.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/physics.h"

namespace Engine::detail {

class ColliderSettings {
public:
    enum class Kind : std::uint8_t { Box, Circle, Polygon, Other };
    static Kind KindOf(const Collider2D& collider);

    explicit ColliderSettings(Kind kind = Kind::Other) : kind_(kind) {}

    // Whether the collider's settings compare equal to the kept ones: then so does its outline.
    bool Same(const Collider2D& c) const {
        if (!kept_ || !(c.offset == offset_)) return false;
        switch (kind_) {
            case Kind::Box:
                return static_cast<const BoxCollider2D&>(c).size == size_;
            case Kind::Circle:
                return static_cast<const CircleCollider2D&>(c).radius == radius_;
            case Kind::Polygon:
                return SamePoints(static_cast<const PolygonCollider2D&>(c));
            case Kind::Other:
                break;
        }
        return false;
    }
    void Keep(const Collider2D& c);

private:
    bool SamePoints(const PolygonCollider2D& polygon) const {
        if (polygon.points.size() != pointCount_) return false;
        for (std::size_t i = 0; i < pointCount_; ++i)
            if (!(polygon.points[i] == points_[i])) return false;
        return true;
    }

    Kind kind_;
    bool kept_ = false;
    Vector2 offset_;
    Vector2 size_;
    float radius_ = 0;
    std::size_t pointCount_ = 0;
    std::array<Vector2, Shape2D::kMaxPoints> points_{};
};

}  // namespace Engine::detail
