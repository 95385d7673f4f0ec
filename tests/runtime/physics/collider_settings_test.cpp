// Telling cheaply that a collider's settings are still the ones its shape was built from.
#include "runtime/physics/collider_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace Engine::detail {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Same compares field by field with float equality, so the answer can differ from a comparison of
// bits: zeros of either sign match, while a NaN never matches even itself. A collider holding NaN
// therefore reads as changed each time it is asked about.
TEST(ColliderSettings, SettingsAreTheSameWhenTheyCompareEqualAsFloats) {
    struct Case {
        const char* what;
        std::function<void(Collider2D& c)> set;  // before keeping
        std::function<void(Collider2D& c)> change;
        bool same;
    };
    // The cast holds because the loop below makes a BoxCollider2D for each case.
    auto box = [](Collider2D& c) -> BoxCollider2D& { return static_cast<BoxCollider2D&>(c); };
    const Case cases[] = {
        {"untouched", [](Collider2D&) {}, [](Collider2D&) {}, true},
        {"offset changed", [](Collider2D&) {},
         [](Collider2D& c) {
             c.offset = {1, 0};
         },
         false},
        {"size changed", [](Collider2D&) {},
         [&](Collider2D& c) {
             box(c).size = {2, 1};
         },
         false},
        {"zero's sign flipped", [](Collider2D&) {},
         [](Collider2D& c) {
             // Passes only because the offset kept beforehand is zero and -0.0f == 0.0f.
             c.offset = {-0.0f, 0};
         },
         true},
        {"NaN kept, untouched",
         [&](Collider2D& c) {
             box(c).size = {kNaN, 1};
         },
         [](Collider2D&) {}, false},
        {"NaN offset kept, untouched",
         [](Collider2D& c) {
             c.offset = {0, kNaN};
         },
         [](Collider2D&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made on the heap, as components are.
        const auto made = std::make_unique<BoxCollider2D>();
        BoxCollider2D& collider = *made;
        ColliderSettings settings(ColliderSettings::KindOf(collider));
        // Asked before the first Keep, so freshly built settings must not match even a default
        // collider.
        EXPECT_FALSE(settings.Same(collider)) << "nothing kept yet";
        c.set(collider);
        settings.Keep(collider);
        c.change(collider);
        EXPECT_EQ(settings.Same(collider), c.same);
    }
}

TEST(ColliderSettings, EachKindComparesWhatItsOutlineIsMadeOf) {
    const auto madeCircle = std::make_unique<CircleCollider2D>();
    CircleCollider2D& circle = *madeCircle;
    ColliderSettings round(ColliderSettings::KindOf(circle));
    round.Keep(circle);
    EXPECT_TRUE(round.Same(circle));
    circle.radius = 2;
    EXPECT_FALSE(round.Same(circle));
    // The radius is NaN both when kept and when compared, so nothing has changed in between and
    // the answer is still false.
    circle.radius = kNaN;
    round.Keep(circle);
    EXPECT_FALSE(round.Same(circle)) << "NaN equals nothing";

    const auto madePolygon = std::make_unique<PolygonCollider2D>();
    PolygonCollider2D& polygon = *madePolygon;
    polygon.points = {{0, 0}, {1, 0}, {0, 1}};
    ColliderSettings outline(ColliderSettings::KindOf(polygon));
    outline.Keep(polygon);
    EXPECT_TRUE(outline.Same(polygon));
    polygon.points[2] = {0, 2};
    EXPECT_FALSE(outline.Same(polygon));
    // Keep runs again after the outline grows from three points to four, so it must replace the
    // earlier count as well as the coordinates.
    polygon.points.push_back({-1, 1});
    outline.Keep(polygon);
    EXPECT_TRUE(outline.Same(polygon));
    polygon.points[0] = {-0.0f, 0};
    EXPECT_TRUE(outline.Same(polygon)) << "-0 equals 0";
    polygon.points[1] = {kNaN, 0};
    outline.Keep(polygon);
    EXPECT_FALSE(outline.Same(polygon));
    // Nine points is one past the limit of eight. Although the polygon is untouched after Keep,
    // Same has to stay false.
    polygon.points.assign(9, {0, 0});  // more than an outline holds: never kept
    outline.Keep(polygon);
    EXPECT_FALSE(outline.Same(polygon));
}

}  // namespace
}  // namespace Engine::detail
