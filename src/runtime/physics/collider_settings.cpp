// A collider's own settings as last seen.
#include "runtime/physics/collider_settings.h"

#include <algorithm>
#include <typeinfo>

namespace Engine::detail {

ColliderSettings::Kind ColliderSettings::KindOf(const Collider2D& collider) {
    // Exact types only: a subclass may build its outline otherwise.
    const std::type_info& type = typeid(collider);
    if (type == typeid(BoxCollider2D)) return Kind::Box;
    if (type == typeid(CircleCollider2D)) return Kind::Circle;
    if (type == typeid(PolygonCollider2D)) return Kind::Polygon;
    return Kind::Other;
}

void ColliderSettings::Keep(const Collider2D& c) {
    offset_ = c.offset;
    kept_ = true;
    switch (kind_) {
        case Kind::Box:
            size_ = static_cast<const BoxCollider2D&>(c).size;
            break;
        case Kind::Circle:
            radius_ = static_cast<const CircleCollider2D&>(c).radius;
            break;
        case Kind::Polygon: {
            const auto& points = static_cast<const PolygonCollider2D&>(c).points;
            // More points than an outline holds: nothing kept, its outline is compared each time.
            kept_ = points.size() <= points_.size();
            if (kept_) {
                std::copy(points.begin(), points.end(), points_.begin());
                pointCount_ = points.size();
            }
            break;
        }
        case Kind::Other:
            kept_ = false;
            break;
    }
}

}  // namespace Engine::detail
