// Room made ahead in Box2D's broad-phase: play goes on exactly as it would have without it.
#include "runtime/physics/broad_phase_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace Engine {
namespace {

// A run of proxies made, moved and dropped at random, with the pairs found along the way: what the
// broad-phase hands back (proxy ids, pairs by the tags given to the proxies), in order.
class Workload {
public:
    Workload(unsigned seed, int steps) : random_(seed), steps_(steps) {
        tags_.reserve(static_cast<std::size_t>(steps));  // proxies point at their tags
    }

    std::vector<int> Run(b2BroadPhase& broadPhase) {
        std::vector<int> trace;
        std::vector<int> live;
        for (int step = 0; step < steps_; ++step) {
            const int roll = Uniform(0, 99);
            if (roll < 45 || live.empty()) {
                const int tag = static_cast<int>(trace.size());
                tags_.push_back(tag);
                const int id = broadPhase.CreateProxy(Box(), &tags_[tags_.size() - 1]);
                live.push_back(id);
                trace.push_back(id);
            } else if (roll < 70) {
                const auto at = static_cast<std::size_t>(Uniform(0, static_cast<int>(live.size()) - 1));
                broadPhase.DestroyProxy(live[at]);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (roll < 90) {
                const auto at = static_cast<std::size_t>(Uniform(0, static_cast<int>(live.size()) - 1));
                broadPhase.MoveProxy(live[at], Box(), {Coordinate(), Coordinate()});
            } else {
                Pairs pairs{&trace};
                broadPhase.UpdatePairs(&pairs);
            }
        }
        return trace;
    }

private:
    struct Pairs {
        std::vector<int>* trace;
        void AddPair(void* a, void* b) const {
            trace->push_back(*static_cast<const int*>(a));
            trace->push_back(*static_cast<const int*>(b));
        }
    };
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    float Coordinate() { return std::uniform_real_distribution<float>(-3, 3)(random_); }
    b2AABB Box() {
        const b2Vec2 at{std::uniform_real_distribution<float>(-20, 20)(random_),
                        std::uniform_real_distribution<float>(-5, 5)(random_)};
        const b2Vec2 size{std::uniform_real_distribution<float>(0.1f, 3)(random_),
                          std::uniform_real_distribution<float>(0.1f, 3)(random_)};
        return {at, at + size};
    }

    std::mt19937 random_;
    int steps_;
    std::vector<int> tags_;
};

// Proxies made and dropped in a scrambled order, so the node pool's free list is not in id order.
void Scramble(b2BroadPhase& broadPhase, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<int> ids;
    for (int i = 0; i < 30; ++i) ids.push_back(broadPhase.CreateProxy({{0, 0}, {1.0f + i, 1}}, nullptr));
    std::shuffle(ids.begin(), ids.end(), random);
    for (int id : ids) broadPhase.DestroyProxy(id);
}

TEST(BroadPhaseRoom, PlayAfterTheRoomIsMadeHandsOutTheSameProxiesAndPairs) {
    struct Case {
        const char* what;
        bool scrambled;
        int room;
        unsigned seed;
    };
    const Case cases[] = {
        {"fresh, room for one", false, 1, 1},
        {"fresh, room past the first pool", false, 17, 2},
        {"fresh, room for many", false, 300, 3},
        {"scrambled free list", true, 80, 4},
        {"scrambled, less room than play needs", true, 9, 5},
    };
    constexpr int kSteps = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b2BroadPhase plain, roomy;
        if (c.scrambled) {
            Scramble(plain, c.seed);
            Scramble(roomy, c.seed);
        }
        ASSERT_TRUE(detail::MakeRoom(roomy, c.room));
        EXPECT_EQ(roomy.GetProxyCount(), 0);
        const std::vector<int> expected = Workload(c.seed, kSteps).Run(plain);
        const std::vector<int> got = Workload(c.seed, kSteps).Run(roomy);
        EXPECT_GT(expected.size(), std::size_t{kSteps});  // pairs were found, not only proxies made
        EXPECT_EQ(got, expected);
    }
}

TEST(BroadPhaseRoom, IsNotMadeWhileProxiesAreIn) {
    b2BroadPhase broadPhase;
    int tag = 7;
    const int id = broadPhase.CreateProxy({{0, 0}, {1, 1}}, &tag);
    EXPECT_FALSE(detail::MakeRoom(broadPhase, 50));
    EXPECT_EQ(broadPhase.GetProxyCount(), 1);
    EXPECT_EQ(broadPhase.GetUserData(id), &tag);
}

}  // namespace
}  // namespace Engine
