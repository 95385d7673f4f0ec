// Convex outlines handed to Box2D.
#include "runtime/physics/shape_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace Engine {
namespace {

// Shoelace formula: half the sum of the cross products of neighbouring corners, with the index
// wrapping to close the outline. Counter-clockwise outlines come out positive, clockwise ones
// negative, and an empty list gives 0.
float Area(const std::vector<Vector2>& p) {
    float a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vector2 u = p[i], v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

TEST(ShapeGeometry, ConvexHullKeepsTheOutlineCounterClockwiseAndDropsWhatBox2DCannotTake) {
    struct Case {
        const char* what;
        std::vector<Vector2> points;
        int count;
        float area;
    };
    // A count of 0 means the outline is refused. The eight-point row is a 3x3 square with four
    // corners of 0.5 cut off, so 9 - 2 = 7. The limit applies to the points given: the nine-point
    // row is refused though its hull has four corners.
    const Case cases[] = {
        {"square given clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 4, 1},
        {"point inside dropped", {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}}, 4, 4},
        {"point on an edge dropped", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, 4, 4},
        {"near-duplicate welded", {{0, 0}, {1, 0}, {1.001f, 0}, {0, 1}}, 3, 0.5f},
        {"eight points kept", {{2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1}, {1, 0}}, 8, 7},
        {"collinear", {{0, 0}, {1, 1}, {2, 2}}, 0, 0},
        {"too few", {{0, 0}, {1, 0}}, 0, 0},
        {"too many", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {3, 1}, {2, 1}, {0, 1}}, 0, 0},
        {"sliver", {{0, 0}, {1, 0}, {0.5f, 0.00001f}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Eight is Box2D's usual limit for polygon corners, and the most ConvexHull may write
        // here.
        Vector2 out[8];
        const int n = ConvexHull(c.points.data(), static_cast<int>(c.points.size()), out);
        ASSERT_EQ(n, c.count);
        if (n == 0) continue;
        const std::vector<Vector2> hull(out, out + n);
        EXPECT_NEAR(Area(hull), c.area, 1e-3f);  // positive: counter-clockwise
    }
}

TEST(ShapeGeometry, RotateDegreesTurnsCounterClockwise) {
    const Vector2 r = RotateDegrees({1, 0}, 90);
    EXPECT_NEAR(r.x, 0, 1e-6f);
    EXPECT_NEAR(r.y, 1, 1e-6f);
}

}  // namespace
}  // namespace Engine
