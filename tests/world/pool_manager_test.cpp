// Named pools: reuse before cloning, unknown names, duplicate names and clearing.
#include <gtest/gtest.h>

#include "world_fixture.h"

namespace {

using namespace WorldTestSupport;

// Checks how pools hand out, reuse and retire copies, in a scene with two probe pools, Coin at
// index 0 and Crow at index 1. A test asks for a copy through the static PoolManager call, which
// finds the pool by name. The pool then reactivates an inactive copy or clones a new one, and the
// probe appends the placement to the shared list placed. The pools are added inside the build
// callback because the pools pointer is not set until the scene is being built.
class PoolManagerTest : public WorldTest {
protected:
    void SetUp() override {
        Build([this] {
            pools->pools.push_back(ProbePool("Coin", &placed));
            pools->pools.push_back(ProbePool("Crow", &placed));
        });
    }
    std::vector<Placement> placed;
};

TEST_F(PoolManagerTest, ReusesTheLowestInactiveCopyBeforeCloning) {
    IPoolable* first = PoolManager::Instantiate("Coin", {1, 2, 3});
    IPoolable* second = PoolManager::Instantiate("Coin", {4, 5, 6});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetSceneObject()->Name(), "Coin(Clone)");
    // The probe flattens z, so a request at {1, 2, 3} lands at {1, 2, 0}.
    EXPECT_EQ(first->GetSceneObject()->Position(), (Engine::Vector3{1, 2, 0}));
    EXPECT_EQ(pools->Find("Coin")->pooledObject.size(), 2u);

    // The later copy goes back first, so reuse by oldest release would answer second below, while
    // index order answers first.
    second->PoolDestroy();
    first->PoolDestroy();
    EXPECT_FALSE(first->IsAlive());
    EXPECT_EQ(PoolManager::Instantiate("Coin", {7, 8, 0}), first);
    EXPECT_EQ(PoolManager::Instantiate("Coin", {9, 9, 0}), second);
    EXPECT_TRUE(first->IsAlive());
    EXPECT_EQ(first->GetSceneObject()->Position(), (Engine::Vector3{7, 8, 0}));
    EXPECT_EQ(pools->Find("Coin")->pooledObject.size(), 2u);
    EXPECT_TRUE(pools->Find("Crow")->pooledObject.empty());
}

TEST_F(PoolManagerTest, WarmedCopiesWaitUnplacedAndAreHandedOutFirst) {
    Pool& coins = *pools->Find("Coin");
    // WarmUp takes a target total, not an increment: 3 followed by 2 leaves three copies, not
    // five.
    coins.WarmUp(3);
    coins.WarmUp(2);  // already holds more
    ASSERT_EQ(coins.pooledObject.size(), 3u);
    for (IPoolable* copy : coins.pooledObject) EXPECT_FALSE(copy->IsAlive());
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(PoolManager::Instantiate("Coin", {1, 1, 0}), coins.pooledObject[0]);
    EXPECT_EQ(PoolManager::Instantiate("Coin", {2, 2, 0}), coins.pooledObject[1]);
    EXPECT_EQ(coins.pooledObject.size(), 3u);
    EXPECT_EQ(placed.size(), 2u);
}

TEST_F(PoolManagerTest, AliveFollowsTheOwnActiveFlagOnly) {
    IPoolable* copy = PoolManager::Instantiate("Crow", {});
    Engine::GameObject* parent = Engine::CreateObject("Holder");
    copy->GetSceneObject()->SetParent(parent);
    // IsAlive reads the copy's own flag, so under a hidden parent it still counts as in use and
    // the pool clones another.
    parent->SetActive(false);
    EXPECT_TRUE(copy->IsAlive());
    EXPECT_NE(PoolManager::Instantiate("Crow", {}), copy);
}

TEST_F(PoolManagerTest, UnknownNamesLogAndAnswerNone) {
    struct Case {
        const char* name;
    };
    // Lookup is exact, so a different letter case or a trailing space makes a different name.
    for (const Case& c : {Case{"Nope"}, Case{"coin"}, Case{"Coin "}, Case{""}}) {
        SCOPED_TRACE(c.name);
        // A fresh capture per name keeps one case's message from satisfying the next.
        Engine::LogCapture log;
        EXPECT_EQ(PoolManager::Instantiate(c.name, {}), nullptr);
        EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, std::string(c.name) + " is not found in the pool"));
    }
    for (const Pool& pool : pools->pools) EXPECT_TRUE(pool.pooledObject.empty());
    EXPECT_TRUE(placed.empty());
}

TEST_F(PoolManagerTest, FirstOfTwoSameNamedPoolsServesAndAClearReachesBoth) {
    // The new pool lands at index 2. Adding it may reallocate the vector, so no Pool reference may
    // be held across this line.
    pools->pools.push_back(ProbePool("Coin", &placed));
    IPoolable* a = PoolManager::Instantiate("Coin", {});
    IPoolable* b = PoolManager::Instantiate("Coin", {});
    EXPECT_EQ(pools->pools[0].pooledObject.size(), 2u);
    EXPECT_TRUE(pools->pools[2].pooledObject.empty());

    // Put a copy in the second pool by hand, then clear by name.
    IPoolable* c = pools->pools[2].Instantiate({}, Quaternion::Identity());
    IPoolable* crow = PoolManager::Instantiate("Crow", {});
    PoolManager::ClearOnScreen("Coin");
    EXPECT_FALSE(a->IsAlive());
    EXPECT_FALSE(b->IsAlive());
    EXPECT_FALSE(c->IsAlive());
    EXPECT_TRUE(crow->IsAlive());
    // Clearing deactivates copies but keeps them listed, ready for reuse.
    EXPECT_EQ(pools->pools[0].pooledObject.size(), 2u);
}

TEST_F(PoolManagerTest, ClearingAPoolWithoutCopiesOrAnUnknownNameDoesNothing) {
    PoolManager::ClearOnScreen("Crow");
    PoolManager::ClearOnScreen("Nope");
    pools->Find("Coin")->DestroyAll();
    EXPECT_TRUE(pools->Find("Crow")->pooledObject.empty());
}

TEST_F(PoolManagerTest, TemplateWithoutAPoolableComponentAnswersNone) {
    Pool bare;
    bare.objectName = "Bare";
    // The build function adds no component, so the clone offers no IPoolable to return and nothing
    // joins the list.
    bare.objectToPool = {"Bare", [](Engine::GameObject&) {}};
    pools->pools.push_back(bare);
    Engine::LogCapture log;
    EXPECT_EQ(PoolManager::Instantiate("Bare", {}), nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "Bare"));
    EXPECT_TRUE(pools->Find("Bare")->pooledObject.empty());
}

TEST_F(PoolManagerTest, WithoutAPoolManagerEveryNameIsUnknown) {
    Engine::Destroy(&pools->gameObject());
    // The step lets the destruction take effect. From here on pools must not be used, only the
    // static calls.
    runtime().Step();
    EXPECT_EQ(PoolManager::_instance, nullptr);
    Engine::LogCapture log;
    EXPECT_EQ(PoolManager::Instantiate("Coin", {}), nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "Coin is not found in the pool"));
}

}  // namespace
