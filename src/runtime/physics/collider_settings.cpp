// A collider's own settings as last seen.
#include "runtime/physics/collider_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace Engine::detail {

namespace {
// Tells whether the fields an outline is built from still match the copy last kept. The kind is
// fixed when the settings object is made, and the casts rely on each collider passed in being of
// that kind. Same tries a bit compare first and falls back to SameValues; when both fail, the
// caller compares outlines and calls Keep to refresh the copy.
bool Plain(Vector2 v) {
    return !std::isnan(v.x) && !std::isnan(v.y);
}
}  // namespace

ColliderSettings::Kind ColliderSettings::KindOf(const Collider2D& collider) {
    // Exact types only: a subclass may build its outline otherwise.
    const std::type_info& type = typeid(collider);
    if (type == typeid(BoxCollider2D)) return Kind::Box;
    if (type == typeid(CircleCollider2D)) return Kind::Circle;
    if (type == typeid(PolygonCollider2D)) return Kind::Polygon;
    return Kind::Other;
}

bool ColliderSettings::SamePointBits(const PolygonCollider2D& polygon) const {
    // Equal sizes bound the compare, and the zero case avoids handing memcmp the null pointer an
    // empty vector may give.
    return polygon.points.size() == pointCount_ &&
           (pointCount_ == 0 ||
            std::memcmp(polygon.points.data(), points_.data(), pointCount_ * sizeof(Vector2)) == 0);
}

bool ColliderSettings::SameValues(const Collider2D& c) const {
    if (!kept_ || !(c.offset == offset_)) return false;
    switch (kind_) {
        case Kind::Box:
            return static_cast<const BoxCollider2D&>(c).size == size_;
        case Kind::Circle:
            // Compared as floats, -0.0 matches a kept 0.0 although the bits differ, while NaN
            // matches nothing, itself included.
            return static_cast<const CircleCollider2D&>(c).radius == radius_;
        case Kind::Polygon: {
            const auto& points = static_cast<const PolygonCollider2D&>(c).points;
            return points.size() == pointCount_ && std::equal(points.begin(), points.end(), points_.begin());
        }
        case Kind::Other:
            break;
    }
    return false;
}

void ColliderSettings::Keep(const Collider2D& c) {
    offset_ = c.offset;
    kept_ = true;
    // Starts with the offset and is narrowed by each kind below: a single NaN makes it false, so
    // equal bits no longer pass for equal values.
    plain_ = Plain(offset_);
    switch (kind_) {
        case Kind::Box:
            size_ = static_cast<const BoxCollider2D&>(c).size;
            plain_ = plain_ && Plain(size_);
            break;
        case Kind::Circle:
            radius_ = static_cast<const CircleCollider2D&>(c).radius;
            plain_ = plain_ && !std::isnan(radius_);
            break;
        case Kind::Polygon: {
            const auto& points = static_cast<const PolygonCollider2D&>(c).points;
            // More points than an outline holds: nothing kept, its outline is compared each time.
            kept_ = points.size() <= points_.size();
            // When skipped, the older points and count stay behind unread, since both compares
            // check kept_ first.
            if (kept_) {
                std::copy(points.begin(), points.end(), points_.begin());
                pointCount_ = points.size();
                plain_ = plain_ && std::all_of(points.begin(), points.end(), Plain);
            }
            break;
        }
        case Kind::Other:
            kept_ = false;
            break;
    }
}

}  // namespace Engine::detail
