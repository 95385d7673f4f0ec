#pragma once
// Plane geometry for building Box2D shapes from collider outlines.
#include "platform/math.h"

namespace Engine {

Vector2 RotateDegrees(Vector2 v, float degrees);

// The convex hull of count points (at most 8) in counter-clockwise order, with points closer than
// Box2D merges them welded and straight-through points dropped, written to out; returns its point
// count, or 0 when the points enclose (next to) no area.
int ConvexHull(const Vector2* points, int count, Vector2* out);

}  // namespace Engine
