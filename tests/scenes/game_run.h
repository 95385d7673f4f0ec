#pragma once
// The real Game scene with the shipped assets, for the scene tests: a run started under the seed
// whose first pickup is a chosen form, and pickups taken on the spot.
#include <gtest/gtest.h>

#include "flow/game_controller.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "player/player.h"
#include "scenes/game_scene.h"
#include "support/engine_fixture.h"
#include "world/pool_manager.h"
#include "world/util.h"

namespace SceneTests {

using namespace Calvora::Trundlo;
using PlayerState = Player::PlayerState;

inline constexpr int kFramesPerSecond = 60;

class GameRunTest : public TestSupport::EngineTest {
protected:
    void SetUp() override { ASSERT_TRUE(Calvora::Scenes::RegisterScenes({})); }

    // Loads the Game scene under the first seed whose power-up bag starts with form, and plays
    // until the start countdown is over and the auto stands on the road.
    void StartRunWhoseFirstPickupIs(PlayerState form) {
        for (std::uint64_t seed = 1; seed < 500; ++seed) {
            Util::Seed(seed);
            runtime().LoadSceneNow("Game");
            runtime().Step();  // the bag is filled before the first frame
            if (Player::_instance->PowerUpContainerArray()[0] == static_cast<int>(form)) break;
        }
        ASSERT_EQ(Player::_instance->PowerUpContainerArray()[0], static_cast<int>(form));
        StartRun();
    }
    void StartRun() {
        if (!Player::_instance) runtime().LoadSceneNow("Game");
        ASSERT_TRUE(
            runtime().StepUntil([] { return GameController::CurrentGameState() == GameState::InGame; }, 400));
        ASSERT_TRUE(runtime().StepUntil([] { return Player::_instance->isGrounded; }, 120));
    }
    static Engine::Vector3 AutoPosition() { return Player::_instance->gameObject().Position(); }
    // Takes a pickup placed on the auto and waits for the transformation to end.
    void TakePowerUp() {
        ASSERT_NE(PoolManager::Instantiate("PowerUp", AutoPosition()), nullptr);
        const auto* body = Player::_instance->gameObject().GetComponent<Engine::Rigidbody2D>();
        ASSERT_TRUE(runtime().StepUntil([&] { return !body->Simulated(); }, 5));
        ASSERT_TRUE(runtime().StepUntil([&] { return body->Simulated(); }, 2 * kFramesPerSecond));
    }
};

}  // namespace SceneTests
