#pragma once
// Plane geometry for building Box2D shapes from collider outlines.
#include <algorithm>

#include "platform/math.h"
#include "platform/physics.h"

namespace Engine {

Vector2 RotateDegrees(Vector2 v, float degrees);

// The convex hull of count points (at most 8) in counter-clockwise order, with points closer than
// Box2D merges them welded and straight-through points dropped, written to out; returns its point
// count, or 0 when the points enclose (next to) no area.
int ConvexHull(const Vector2* points, int count, Vector2* out);

// Whether two outlines are the same: the points a polygon uses, or a circle's centre and radius
// (the parts an outline leaves unused are never set).
inline bool SameOutline(const Shape2D& a, const Shape2D& b) {
    if (a.pointCount != b.pointCount) return false;
    if (a.pointCount == 0) return a.center == b.center && a.radius == b.radius;
    const int used = std::min(a.pointCount, Shape2D::kMaxPoints);
    for (int i = 0; i < used; ++i)
        if (!(a.points[i] == b.points[i])) return false;
    return true;
}

}  // namespace Engine
