/*
 * Tests the random helpers, linear interpolation, the singleton base and an item's name. The
 * random tests check properties that hold for any order, such as no loss, no duplicates and even
 * spread, and the shuffle tests seed the generator first. The singleton tests need a running
 * engine, because lookup and destruction work on scene objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "support/engine_fixture.h"
#include "world/item.h"
#include "world/singleton.h"
#include "world/util.h"

namespace {

using Calvora::Trundlo::Util;

TEST(UtilTest, ShuffleKeepsEveryElementExactlyOnce) {
    Util::Seed(7);
    for (int n : {0, 1, 2, 7, 50}) {
        std::vector<int> v(n);
        // Distinct values make a lost or doubled element visible after sorting. Sizes 0 and 1
        // cover the cases with nothing to swap.
        std::iota(v.begin(), v.end(), 0);
        Util::Shuffle(v);
        std::vector<int> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> expected(n);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(sorted, expected) << n;
    }
}

TEST(UtilTest, ShuffleReachesEveryPosition) {
    Util::Seed(11);
    std::vector<std::vector<int>> seen(7, std::vector<int>(7, 0));
    for (int round = 0; round < 2000; ++round) {
        std::vector<int> bag{2, 3, 4, 5, 6, 7, 8};
        Util::Shuffle(bag);
        // The values 2 to 8 map to columns 0 to 6, so each cell counts how often one value landed
        // in one position.
        for (int i = 0; i < 7; ++i) ++seen[i][bag[i] - 2];
    }
    // An even shuffle gives about 2000 / 7 = 286 per cell; 150 leaves wide room for chance but
    // catches a strong bias.
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) EXPECT_GT(seen[i][j], 150) << i << "," << j;
}

TEST(UtilTest, RandomRangeCases) {
    struct Case {
        int min, max, count;
        std::optional<std::size_t> size;
    };
    // An empty or reversed range gives no result, while a count of 0 gives an empty list. Asking
    // for 20 values out of 10 yields all 10, since values are not repeated.
    const Case cases[] = {
        {3, 3, 5, std::nullopt}, {5, 2, 1, std::nullopt}, {0, 10, 20, 10}, {0, 10, 0, 0}, {-3, 2, 3, 3}};
    for (const Case& c : cases) {
        auto r = Util::RandomRange(c.min, c.max, c.count);
        // Asserted, not just expected, because the size is dereferenced below.
        ASSERT_EQ(r.has_value(), c.size.has_value()) << c.min << " " << c.max;
        if (!r) continue;
        EXPECT_EQ(r->size(), *c.size);
        std::vector<int> sorted = *r;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        for (int x : sorted) {
            EXPECT_GE(x, c.min);
            EXPECT_LT(x, c.max);
        }
    }
}

TEST(UtilTest, InterpolateDoesNotClamp) {
    EXPECT_FLOAT_EQ(Util::Interpolate(5, 0, 10, 100, 200), 150);
    // 15 lies at 1.5 times the input range, so the result runs on to 250. Without an output range
    // the result is the fraction itself, and equal input bounds divide by zero.
    EXPECT_FLOAT_EQ(Util::Interpolate(15, 0, 10, 100, 200), 250);
    EXPECT_FLOAT_EQ(Util::Interpolate(2.5f, 0, 10), 0.25f);
    EXPECT_FALSE(std::isfinite(Util::Interpolate(1, 3, 3)));
}

class Panel : public Calvora::Utils::Singleton<Panel> {};

using SingletonTest = TestSupport::EngineTest;

TEST_F(SingletonTest, InstanceIsFoundOrMadeAndReplacedAfterDestroy) {
    Panel* made = Panel::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Panel::Instance(), made);
    Engine::Destroy(&made->gameObject());
    // The step lets the destruction take effect before new panels are made.
    runtime().Step();
    Panel* placed = Engine::CreateObject("placed")->AddComponent<Panel>();
    Panel* second = Engine::CreateObject("second")->AddComponent<Panel>();
    EXPECT_EQ(Panel::Instance(), second);  // the most recent creation wins
    Engine::Destroy(&second->gameObject());
    runtime().Step();
    EXPECT_EQ(Panel::Instance(), placed);  // found in the scene
}

TEST_F(SingletonTest, ItemCarriesItsName) {
    auto* item = Engine::CreateObject("i")->AddComponent<Trundlo::Item>();
    item->SetItemName("Magnet");
    EXPECT_EQ(item->ItemName(), "Magnet");
}

}  // namespace
