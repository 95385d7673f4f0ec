// Plane geometry for building Box2D shapes from collider outlines.
#include "runtime/physics/shape_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace Engine {

namespace {
// Box2D welds points nearer than half its linear slop (0.0025) and needs a positive area; stay
// clear of both.
constexpr float kWeldDistanceSquared = 0.005f * 0.005f;
constexpr float kMinArea = 1e-5f;
constexpr int kMaxPoints = 8;

float Cross(Vector2 o, Vector2 a, Vector2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}
}  // namespace

Vector2 RotateDegrees(Vector2 v, float degrees) {
    if (degrees == 0) return v;
    const float r = degrees * 0.0174532925f;
    const float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

int ConvexHull(const Vector2* points, int count, Vector2* out) {
    if (count < 3 || count > kMaxPoints) return 0;
    std::array<Vector2, kMaxPoints> p{};
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const Vector2 v = points[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return 0;
        const bool near = std::any_of(p.begin(), p.begin() + n, [&](Vector2 q) {
            const Vector2 d = v - q;
            return d.x * d.x + d.y * d.y < kWeldDistanceSquared;
        });
        if (!near) p[n++] = v;
    }
    if (n < 3) return 0;
    // Insertion sort by x, then y: eight points at most.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && (p[j].x < p[j - 1].x || (p[j].x == p[j - 1].x && p[j].y < p[j - 1].y)); --j)
            std::swap(p[j], p[j - 1]);
    // Andrew's monotone chain: lower hull left to right, then upper hull right to left.
    std::array<Vector2, std::size_t{2} * kMaxPoints> h{};
    int k = 0;
    for (int i = 0; i < n; ++i) {
        while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    for (int i = n - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && Cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    const int m = k - 1;  // the last point repeats the first
    if (m < 3) return 0;
    float area = 0;
    for (int i = 1; i + 1 < m; ++i) area += Cross(h[0], h[i], h[i + 1]);
    if (area * 0.5f < kMinArea) return 0;
    std::copy(h.begin(), h.begin() + m, out);
    return m;
}

}  // namespace Engine
