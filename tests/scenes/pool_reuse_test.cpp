// A pooled copy handed out again starts a clean life in the real Game scene with the shipped
// assets: no magnet pull, horn blow or alert fade of its previous life reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "game_run.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/tween.h"
#include "player/player.h"
#include "scenes/game_scene.h"
#include "support/engine_fixture.h"
#include "world/pool_manager.h"
#include "world/spawn_manager.h"
#include "world/util.h"

namespace {

using namespace Calvora::Trundlo;
using PlayerState = Player::PlayerState;
using SceneTests::kFramesPerSecond;

class PoolReuseTest : public SceneTests::GameRunTest {
protected:
    // Road and overhead obstacles the spawner sends would end the form: they are taken off the
    // road before they reach the auto's reach.
    void KeepTheRoadClear(float ahead) {
        for (int i = 0; i < SpawnManager::kObstacleTypeCount; ++i) {
            Pool* pool = PoolManager::_instance->Find(
                SpawnManager::ObstacleTypeName(static_cast<SpawnManager::ObstacleType>(i)));
            for (IPoolable* copy : pool->pooledObject)
                if (copy->IsAlive() && copy->GetSceneObject()->Position().x < AutoPosition().x + ahead &&
                    !Engine::Tweens::IsTweening(*copy->GetSceneObject()))
                    copy->PoolDestroy();
        }
    }
};

// In the magnet form every coin is pulled in only once it comes within the magnet's reach, so none
// can be taken sooner after its placement than the road needs to bring it there from the right edge
// at the top speed. A pull left over from a coin's earlier life took it in a few frames.
TEST_F(PoolReuseTest, AMagnetRunTakesNoCoinSoonerThanTheRoadCanBringIt) {
    StartRunWhoseFirstPickupIs(PlayerState::Magnet);
    TakePowerUp();
    ASSERT_EQ(Player::_instance->playerState, PlayerState::Magnet);

    const Engine::Camera* camera = Engine::Camera::Main();
    const float rightEdge = camera->orthographicSize * camera->aspect;
    const float reach =
        Player::_instance->coinMagnetCollider->GetComponent<Engine::CircleCollider2D>()->radius;
    const float autoX = AutoPosition().x;
    const float topSpeed = static_cast<float>(DataManager::_instance->maxSpeedLimit);
    // A unit of margin for the coin's own size.
    const int minFrames = static_cast<int>((rightEdge - autoX - reach - 1) / topSpeed * kFramesPerSecond);
    ASSERT_GT(minFrames, 10);

    Pool* coins = PoolManager::_instance->Find("Coin");
    std::vector<int> placed;
    std::vector<bool> alive;
    std::vector<float> x;
    int collected = 0, frame = 0;
    const auto note = [&] {
        for (std::size_t i = 0; i < coins->pooledObject.size(); ++i) {
            IPoolable* coin = coins->pooledObject[i];
            const float cx = coin->GetSceneObject()->Position().x;
            if (i >= placed.size()) {
                placed.push_back(frame);
                alive.push_back(coin->IsAlive());
                x.push_back(cx);
                continue;
            }
            const bool reused = alive[i] && coin->IsAlive() && cx > x[i] + 1;
            if (alive[i] && (!coin->IsAlive() || reused) && x[i] < autoX + reach + 1) {
                ++collected;
                EXPECT_GE(frame - placed[i], minFrames)
                    << "coin " << i << " taken " << frame - placed[i] << " frames after it was placed";
            }
            if ((!alive[i] && coin->IsAlive()) || reused) placed[i] = frame;
            alive[i] = coin->IsAlive();
            x[i] = cx;
        }
    };
    note();
    const int before = DataManager::CoinsCollected();
    while (Player::_instance->playerState == PlayerState::Magnet && frame < 60 * kFramesPerSecond) {
        KeepTheRoadClear(12);
        runtime().Step();
        ++frame;
        note();
    }
    EXPECT_EQ(Player::_instance->playerState, PlayerState::Normal) << "the gadget bar never ran out";
    EXPECT_GT(collected, 10) << "the magnet took too few coins to tell";
    EXPECT_EQ(collected, DataManager::CoinsCollected() - before);
}

TEST_F(PoolReuseTest, AnObstacleReusedDuringAHornBlowIsUntouchedByIt) {
    StartRunWhoseFirstPickupIs(PlayerState::Horn);
    TakePowerUp();
    ASSERT_EQ(Player::_instance->playerState, PlayerState::Horn);
    KeepTheRoadClear(40);

    const Engine::Vector3 at = AutoPosition();
    IPoolable* blown = PoolManager::Instantiate("Barricade", {at.x + 6, at.y, 0});
    ASSERT_NE(blown, nullptr);
    ASSERT_TRUE(runtime().StepUntil([&] { return Engine::Tweens::IsTweening(*blown->GetSceneObject()); }, 5))
        << "the horn did not blow the barricade";
    runtime().StepFrames(10);
    // The auto runs into another barricade: the form ends and every obstacle leaves the road, the
    // blown one mid-flight.
    ASSERT_NE(PoolManager::Instantiate("Barricade", AutoPosition()), nullptr);
    ASSERT_TRUE(runtime().StepUntil([] { return Player::_instance->playerState == PlayerState::Normal; }, 5));
    ASSERT_FALSE(blown->IsAlive());

    const float y = at.y;
    IPoolable* reused = PoolManager::Instantiate("Barricade", {DataManager::CameraWidth(), y, 0});
    ASSERT_EQ(reused, blown) << "the pool did not hand out the blown copy first";
    Engine::Vector3 last = reused->GetSceneObject()->Position();
    for (int i = 0; i < kFramesPerSecond; ++i) {
        runtime().Step();
        ASSERT_TRUE(reused->IsAlive()) << "frame " << i << ": the old blow's end put it back in its pool";
        const Engine::Vector3 now = reused->GetSceneObject()->Position();
        const float step = DataManager::_instance->LevelSpeed() * Engine::Time::DeltaTime();
        EXPECT_NEAR(now.x, last.x - step, 1e-3f) << "frame " << i;
        EXPECT_FLOAT_EQ(now.y, y) << "frame " << i;
        last = now;
    }
}

TEST_F(PoolReuseTest, TheHornReturnsACrowToItsPool) {
    StartRunWhoseFirstPickupIs(PlayerState::Horn);
    TakePowerUp();
    KeepTheRoadClear(40);
    const Engine::Vector3 at = AutoPosition();
    IPoolable* crow = PoolManager::Instantiate("Crow", {at.x + 6, at.y + 0.5f, 0});
    ASSERT_NE(crow, nullptr);
    ASSERT_TRUE(runtime().StepUntil([&] { return Engine::Tweens::IsTweening(*crow->GetSceneObject()); }, 5))
        << "the horn did not blow the crow";
    EXPECT_TRUE(runtime().StepUntil([&] { return !crow->IsAlive(); }, kFramesPerSecond + 5))
        << "the blown crow is still out at " << crow->GetSceneObject()->Position().x;
}

// An alert sent off the road early and handed out again gets its crow two seconds after its new
// placement, not when the fade of its first life would have ended.
TEST_F(PoolReuseTest, AReusedAlertKeepsItsOwnClock) {
    StartRunWhoseFirstPickupIs(PlayerState::Horn);
    TakePowerUp();
    KeepTheRoadClear(40);
    IPoolable* alert = PoolManager::Instantiate("Ariel", {DataManager::CameraWidth() - 4, 0, 0});
    ASSERT_NE(alert, nullptr);
    runtime().StepFrames(20);
    ASSERT_NE(PoolManager::Instantiate("Barricade", AutoPosition()), nullptr);
    ASSERT_TRUE(runtime().StepUntil([] { return Player::_instance->playerState == PlayerState::Normal; }, 5));
    ASSERT_FALSE(alert->IsAlive());
    ASSERT_NE(PoolManager::Instantiate("PowerUp", AutoPosition()), nullptr);
    ASSERT_TRUE(runtime().StepUntil([] { return Player::_instance->playerState != PlayerState::Normal; }, 5));

    IPoolable* again = PoolManager::Instantiate("Ariel", {DataManager::CameraWidth() - 4, 0, 0});
    ASSERT_EQ(again, alert);
    Pool* crows = PoolManager::_instance->Find("Crow");
    const auto crowsOut = [&] {
        return std::count_if(crows->pooledObject.begin(), crows->pooledObject.end(),
                             [](IPoolable* c) { return c->IsAlive(); });
    };
    int frames = 0;
    while (alert->IsAlive() && frames < 3 * kFramesPerSecond) {
        KeepTheRoadClear(40);
        runtime().Step();
        ++frames;
        if (alert->IsAlive()) {
            EXPECT_EQ(crowsOut(), 0) << "a crow before the alert's time, frame " << frames;
        }
    }
    EXPECT_NEAR(frames, 2 * kFramesPerSecond, 2);
    EXPECT_EQ(crowsOut(), 1);
}

}  // namespace
