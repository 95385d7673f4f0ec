// One run of the real Game scene played end to end, checking each step of a run in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/count_down.h"
#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "player/gadget_bar.h"
#include "player/player.h"
#include "scenes/game_scene.h"
#include "support/engine_fixture.h"
#include "trundlo/autopilot.h"
#include "world/pool_manager.h"
#include "world/spawn_manager.h"
#include "world/util.h"

namespace {

using namespace Calvora::Trundlo;
using PS = Player::PlayerState;

class FullRunTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        Util::Seed(4);
        Engine::Random::InitState(4);
        EXPECT_TRUE(Calvora::Scenes::RegisterScenes({}));
        runtime().LoadSceneNow("Game");
        listening_ += Player::OnPlayerStateChanged.Subscribe([this](PS s) { forms.push_back(s); });
        listening_ +=
            CountDown::OnCountDownStateChanged.Subscribe([this](CountDownState) { countDownEnds++; });
    }
    void TearDown() override { listening_.Release(); }

    // Puts a road obstacle just ahead of the auto.
    void BlockTheRoad() {
        const Engine::Vector3 at = Player::_instance->gameObject().Position();
        const auto* data = DataManager::ObstacleData();
        ASSERT_NE(data, nullptr);
        const float y = data->obstacle[0].obstaclePosition[1];
        ASSERT_NE(PoolManager::Instantiate("Barricade", {at.x + 3.5f, y, 0}), nullptr);
    }
    void HandsOff() {
        const Engine::Vector2 view = Engine::UI::ViewSize();
        Engine::UI::InjectPointerUp(view.x / 2, view.y / 2);
    }

    std::vector<PS> forms;
    int countDownEnds = 0;

private:
    Engine::Subscriptions listening_;
};

TEST_F(FullRunTest, ARunGoesFromCountdownToTheStoredSnapshot) {
    Calvora::App::Autopilot pilot(4, 1.0);
    SpawnManager* spawner = Engine::FindObjectOfType<SpawnManager>();
    ASSERT_NE(spawner, nullptr);

    // The countdown ends by itself and the run starts at speed 14 in the Normal form.
    ASSERT_TRUE(runtime().StepUntil([&] { return countDownEnds == 1; }, 400));
    EXPECT_EQ(GameController::CurrentGameState(), GameState::InGame);
    EXPECT_EQ(DataManager::_instance->LevelSpeed(), 14);
    ASSERT_FALSE(forms.empty());
    EXPECT_EQ(forms.back(), PS::Normal);

    // Three coin patterns, then the obstacle phase.
    int mostPatterns = 0;
    ASSERT_TRUE(runtime().StepUntil(
        [&] {
            pilot.Think();
            mostPatterns = std::max(mostPatterns, spawner->totalPatternsSpawned);
            return spawner->canSpawnObstcale;
        },
        3000));
    EXPECT_EQ(mostPatterns, 3);
    EXPECT_GT(DataManager::CoinsCollected(), 0);

    // Played well, the auto takes the pickup; the world stops while it transforms.
    ASSERT_TRUE(runtime().StepUntil(
        [&] {
            pilot.Think();
            return Player::PowerUpIndex() >= 2;
        },
        6000));
    const PS form = Player::_instance->playerState;
    EXPECT_EQ(forms.back(), form);
    EXPECT_EQ(DataManager::_instance->LevelSpeed(), 0);
    const float kmAtPickup = DataManager::KmsTravelled();
    runtime().StepFrames(10);
    EXPECT_EQ(DataManager::KmsTravelled(), kmAtPickup);

    // The transformation's end assembles the auto: the world moves again in the new form.
    ASSERT_TRUE(runtime().StepUntil([&] { return DataManager::_instance->LevelSpeed() > 0; }, 600));
    EXPECT_EQ(DataManager::_instance->LevelSpeed(), DataManager::_instance->normalGameSpeed);
    EXPECT_EQ(Player::_instance->playerState, form);

    // The gadget bar drains while the form lasts.
    GadgetBar* bar = Player::_instance->gadgetBar;
    ASSERT_NE(bar, nullptr);
    const float drainBefore = bar->reduceRate;
    runtime().StepFrames(20);
    EXPECT_TRUE(bar->reduceRate > drainBefore || bar->TotalBarCount() < static_cast<int>(bar->fillBar.size()))
        << "the bar did not drain";

    // Hands off, with an obstacle in the way: the form ends with a power-down and a hop.
    HandsOff();
    if (Player::_instance->playerState == form) BlockTheRoad();
    const std::size_t formsBefore = forms.size();
    ASSERT_TRUE(runtime().StepUntil([&] { return forms.size() > formsBefore; }, 1200));
    EXPECT_EQ(forms.back(), PS::Normal);
    EXPECT_FALSE(Player::_instance->IsPlayerDead());
    auto* body = Player::_instance->gameObject().GetComponent<Engine::Rigidbody2D>();
    ASSERT_NE(body, nullptr);
    EXPECT_GT(body->Velocity().y, 0) << "no hop at the power-down";

    // On foot, hands off, into an obstacle: the crash ends the run.
    runtime().StepUntil([&] { return Player::_instance->isGrounded; }, 300);
    runtime().StepFrames(30);
    BlockTheRoad();
    ASSERT_TRUE(
        runtime().StepUntil([&] { return GameController::CurrentGameState() == GameState::GameOver; }, 1200));
    EXPECT_EQ(forms.back(), PS::Dead);
    EXPECT_TRUE(Player::_instance->IsPlayerDead());
    EXPECT_EQ(GameController::GameOverReason(), "OUT OF LIVES");

    // The snapshot for a continue, and the world stopped for good.
    EXPECT_EQ(Engine::PlayerPrefs::GetInt(DataManager::kCoinsKey), DataManager::CoinsCollected());
    EXPECT_EQ(Engine::PlayerPrefs::GetInt(DataManager::kKmsKey),
              DataManager::WholeKm(DataManager::KmsTravelled()));
    const float kmAtCrash = DataManager::KmsTravelled();
    runtime().StepFrames(240);  // past the crash's own animation
    EXPECT_EQ(DataManager::KmsTravelled(), kmAtCrash);
    EXPECT_EQ(DataManager::_instance->LevelSpeed(), 0);
    EXPECT_TRUE(Player::_instance->IsPlayerDead());
}

TEST_F(FullRunTest, PoolsStopGrowingAfterTheFirstMinute) {
    Calvora::App::Autopilot pilot(2, 1.0);
    auto sizes = [] {
        std::vector<std::size_t> out;
        for (const Pool& pool : PoolManager::_instance->pools) out.push_back(pool.pooledObject.size());
        return out;
    };
    runtime().StepUntil(
        [&] {
            pilot.Think();
            return false;
        },
        60 * 60);
    ASSERT_EQ(GameController::CurrentGameState(), GameState::InGame) << "the run ended in its first minute";
    const std::vector<std::size_t> afterAMinute = sizes();
    int frames = 0;
    while (frames < 60 * 60 * 4 && GameController::CurrentGameState() != GameState::GameOver) {
        pilot.Think();
        runtime().Step();
        ++frames;
    }
    EXPECT_GT(frames, 60 * 60) << "too short a run to tell";
    const std::vector<std::size_t> later = sizes();
    for (std::size_t i = 0; i < later.size(); ++i)
        EXPECT_EQ(later[i], afterAMinute[i]) << PoolManager::_instance->pools[i].objectName << " grew";
}

}  // namespace
