// Obstacles, crows and alerts: how they move, when they leave, and the alert's crow.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/audio.h"
#include "world/obstacle.h"
#include "world_fixture.h"

namespace {

using namespace WorldTestSupport;
using Calvora::Trundlo::ArielObstacle;
using Calvora::Trundlo::CrowObstacle;
using Calvora::Trundlo::Obstacle;

// Pools for a barricade, a crow and an alert, each with a known sprite width, since the width
// decides when a piece leaves. Tests spawn from them and follow position, activity and sounds over
// exact numbers of frames.
class ObstacleTest : public WorldTest {
protected:
    void SetUp() override {
        Build([this] {
            pools->pools.push_back(MakePool(
                "Barricade",
                BoxPrefab("Barricade", {3, 1}, [](Engine::GameObject& r) { r.AddComponent<Obstacle>(); })));
            pools->pools.push_back(MakePool("Crow", BoxPrefab("Crow", {1, 0.5f}, [](Engine::GameObject& r) {
                                                r.AddComponent<CrowObstacle>()->speedMultiplier = 1.5f;
                                            })));
            pools->pools.push_back(MakePool("Ariel", BoxPrefab("Ariel", {1, 1}, [](Engine::GameObject& r) {
                                                // The alert's sprite starts fully transparent, so
                                                // its fade can be seen to run up to an alpha of 1.
                                                r.GetComponent<Engine::SpriteRenderer>()->color.a = 0;
                                                r.AddComponent<ArielObstacle>();
                                            })));
        });
        runtime().Step();
        data->cameraWidth = 12;
        data->powerupGameSpeed = 20;
        Engine::Audio::ClearHistory();
    }

    // Returns null when the pool hands out no copy.
    Engine::GameObject* Spawn(const char* pool, Engine::Vector3 at) {
        IPoolable* copy = PoolManager::Instantiate(pool, at);
        return copy ? copy->GetSceneObject() : nullptr;
    }
    std::size_t Played(const char* group) const {
        const auto& h = Engine::Audio::History();
        return static_cast<std::size_t>(
            std::count_if(h.begin(), h.end(), [&](const Engine::Audio::Record& r) {
                return r.kind == Engine::Audio::Record::Kind::Play && r.group == group;
            }));
    }
    // Counts the copies in use; `pooledObject` also holds those waiting to be reused, so its size
    // would not do.
    std::size_t AliveCopies(const char* pool) {
        std::size_t n = 0;
        for (IPoolable* copy : pools->Find(pool)->pooledObject) n += copy->IsAlive();
        return n;
    }
};

TEST_F(ObstacleTest, ObstaclesFollowTheLevelSpeedAndCrowsTheirOwn) {
    struct Case {
        const char* pool;
        float levelSpeed;
        float perSecond;  // expected leftward speed
    };
    const Case cases[] = {
        {"Barricade", 12, 12}, {"Barricade", 0, 0}, {"Crow", 0, 30}, {"Crow", 12, 30},  // 20 × 1.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pool) + " at " + std::to_string(c.levelSpeed));
        data->levelSpeed = c.levelSpeed;
        Engine::GameObject* o = Spawn(c.pool, {4, -2, 7});
        // The piece is asked for at depth 7 and placed at depth 0, while x and y are kept.
        EXPECT_EQ(o->Position(), (Engine::Vector3{4, -2, 0}));
        // Thirty frames are half a second. A crow at 30 a second gets from 4 to −11, still short
        // of its edge at −13, so it is not taken away during the measurement.
        runtime().StepFrames(30);
        EXPECT_NEAR(o->Position().x, 4 - c.perSecond * 0.5f, 1e-3f);
        EXPECT_EQ(o->Position().y, -2);
        o->SetActive(false);
    }
}

TEST_F(ObstacleTest, LeaveThePoolOnceTheirWholeSpriteIsPastTheLeftEdge) {
    struct Case {
        const char* pool;
        float start;  // half a unit a frame from here; the edge is −12 − width
        float edge;
    };
    // Each piece starts one unit before its own edge, −12 − 3 for the barricade and −12 − 1 for
    // the crow. At half a unit a frame, the first step must leave it active and the second must
    // free it.
    for (const Case& c : {Case{"Barricade", -14, -15}, Case{"Crow", -12, -13}}) {
        SCOPED_TRACE(c.pool);
        data->levelSpeed = 30;
        data->powerupGameSpeed = 20;  // crow: 20 × 1.5 = 30
        Engine::GameObject* o = Spawn(c.pool, {c.start, 0, 0});
        runtime().Step();
        EXPECT_TRUE(o->ActiveSelf());
        EXPECT_GT(o->Position().x, c.edge);
        runtime().Step();
        EXPECT_FALSE(o->ActiveSelf());
        EXPECT_LE(o->Position().x, c.edge);
        // The freed copy is the next one handed out.
        EXPECT_EQ(Spawn(c.pool, {0, 0, 0}), o);
        // One copy served both requests, so the pool did not grow.
        EXPECT_EQ(pools->Find(c.pool)->pooledObject.size(), 1u);
        o->SetActive(false);
    }
}

TEST_F(ObstacleTest, VanishWhenTheFormOrTheGameEnds) {
    struct Case {
        const char* label;
        std::function<void()> event;
        bool obstacleStays, crowStays, alertStays;
    };
    // The alert parts company with the others only at game over, which it outlasts. A new power-up
    // or a pause removes nothing.
    const Case cases[] = {
        {"back to normal", [this] { BecomeForm(PlayerState::Normal); }, false, false, false},
        {"crash", [] { Player::ChangePlayerState(PlayerState::Dead); }, false, false, false},
        {"game over", [this] { controller->ChangeGameState(GameState::GameOver); }, false, false, true},
        {"new power-up", [this] { BecomeForm(PlayerState::Magnet); }, true, true, true},
        {"pause", [this] { controller->ChangeGameState(GameState::Paused); }, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        controller->ChangeGameState(GameState::InGame);
        // Each case starts in a power-up form, whatever the last one left behind, so going back to
        // normal is a real change.
        BecomeForm(PlayerState::Bird);
        Engine::GameObject* obstacle = Spawn("Barricade", {5, 0, 0});
        Engine::GameObject* crow = Spawn("Crow", {5, 0, 0});
        Engine::GameObject* alert = Spawn("Ariel", {5, 0, 0});
        c.event();
        EXPECT_EQ(obstacle->ActiveSelf(), c.obstacleStays);
        EXPECT_EQ(crow->ActiveSelf(), c.crowStays);
        EXPECT_EQ(alert->ActiveSelf(), c.alertStays);
        for (Engine::GameObject* o : {obstacle, crow, alert}) o->SetActive(false);
    }
}

// The alert takes over the auto's height on every step but keeps its own x. When its fade is
// complete it gives up its place to a crow.
TEST_F(ObstacleTest, AnAlertRidesAtTheAutosHeightThenLaunchesACrow) {
    BecomeForm(PlayerState::Rocket);
    player->gameObject().SetPosition({-5, 1.5f, 0});
    Engine::GameObject* alert = Spawn("Ariel", {8, 0, 0});
    runtime().Step();
    EXPECT_EQ(alert->Position(), (Engine::Vector3{8, 1.5f, 0}));

    // The auto moves during the fade, so the crow's height shows that the position at the end
    // counts, not the one at the start.
    player->gameObject().SetPosition({-5, 2.5f, 0});
    const double placed = Engine::Time::GameTime();
    ASSERT_TRUE(runtime().StepUntil([&] { return !alert->ActiveSelf(); }, 600));
    // The crow comes when the two-second fade completes, not before.
    EXPECT_GE(Engine::Time::GameTime() - placed, ArielObstacle::kFadeSeconds - 0.02);
    EXPECT_FLOAT_EQ(alert->GetComponent<Engine::SpriteRenderer>()->color.a, 1);
    EXPECT_EQ(Played("CrowAlert"), 1u);
    ASSERT_EQ(AliveCopies("Crow"), 1u);
    // The crow starts at the camera width of 12, not at the alert's x of 8. Its height is half a
    // unit below the auto's: 2.5 − 0.5 = 2.
    EXPECT_EQ(pools->Find("Crow")->pooledObject[0]->GetSceneObject()->Position(),
              (Engine::Vector3{12, 2.0f, 0}));
    EXPECT_EQ(pools->Find("Crow")->pooledObject[0]->GetSceneObject()->Name(), "Crow(Clone)");

    // Reused, the marker is already opaque; the crow still comes after the same wait.
    Engine::GameObject* again = Spawn("Ariel", {8, 0, 0});
    EXPECT_EQ(again, alert);
    // The clock is read straight after the spawn here, whereas the first wait was timed from one
    // step in. The slack of 0.02 covers that frame of about 0.017 s.
    const double reused = Engine::Time::GameTime();
    ASSERT_TRUE(runtime().StepUntil([&] { return !alert->ActiveSelf(); }, 600));
    EXPECT_GE(Engine::Time::GameTime() - reused, ArielObstacle::kFadeSeconds - 0.02);
    EXPECT_EQ(Played("CrowAlert"), 2u);
}

// There are two ways back on foot. An announced change removes the alert at once; a stored one
// goes unnoticed until the fade ends, when the alert has to look at the player's form before it
// launches anything.
TEST_F(ObstacleTest, NoCrowWhenThePlayerIsBackOnFootAsTheFadeEnds) {
    struct Case {
        const char* label;
        bool announce;  // the player announces Normal (which also clears the marker at once)
    };
    for (const Case& c : {Case{"announced", true}, Case{"stored only", false}}) {
        SCOPED_TRACE(c.label);
        Engine::Audio::ClearHistory();
        BecomeForm(PlayerState::Jet);
        Engine::GameObject* alert = Spawn("Ariel", {8, 0, 0});
        runtime().StepFrames(30);
        if (c.announce) {
            BecomeForm(PlayerState::Normal);
            EXPECT_FALSE(alert->ActiveSelf());
        } else {
            // Changes the stored form without telling anyone, so the alert keeps fading and its
            // check at the end is what gets tested.
            Player::SetPowerUpIndex(1);
        }
        // With the 30 frames already run this makes 3.5 seconds, well past the two-second fade, so
        // a crow would have had time to come.
        runtime().StepFrames(180);
        EXPECT_FALSE(alert->ActiveSelf());
        EXPECT_EQ(Played("CrowAlert"), 0u);
        EXPECT_EQ(AliveCopies("Crow"), 0u);
    }
}

}  // namespace
