// The spawner's phase cycle, driven by the player's form event, and the wave data it accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "world/spawn_manager.h"
#include "world_fixture.h"

namespace {

using namespace WorldTestSupport;
using Calvora::Trundlo::CoinWaveData;
using Calvora::Trundlo::CoinWavePosition;
using Calvora::Trundlo::ObstacleData;
using Calvora::Trundlo::ObstaclePosition;
using Calvora::Trundlo::SpawnManager;
using Calvora::Trundlo::ValidateWaveData;

// Drives the spawner through its cycle and reads the outcome from placed, where probe copies
// record placements in order. A form event starts, restarts or stops the cycle: three coin
// patterns, a run of obstacles, then a pickup on foot, or alerts beside the coins on a power-up
// such as Rocket. Tests announce a form, step until a wanted placement appears, then check slices
// of the list. The order of these names matters: an index is the obstacle type and its data entry,
// and the flying set starts at 4. The last tests call the data validator without a scene.
const std::vector<std::string> kObstacleNames = {"Barricade",      "BrokenPipe",   "Bull",    "Dog",
                                                 "ManHole",        "Police",       "TarDrum", "BannerBoard",
                                                 "DirectionBoard", "ElectricBoard"};

bool IsObstacle(const std::string& name) {
    return std::find(kObstacleNames.begin(), kObstacleNames.end(), name) != kObstacleNames.end();
}
// An unknown name gives 10, one past the last type, so callers test IsObstacle first.
int ObstacleIndex(const std::string& name) {
    return static_cast<int>(std::find(kObstacleNames.begin(), kObstacleNames.end(), name) -
                            kObstacleNames.begin());
}

// Each type gets its own height, so a spawn that used another entry's data would show. Dog, at
// index 3, gets -2 - 0.75 = -2.75.
ObstacleData TenObstacles() {
    ObstacleData data;
    for (int i = 0; i < 10; ++i)
        data.obstacle.push_back(
            {kObstacleNames[static_cast<std::size_t>(i)], {0, -2.0f - 0.25f * static_cast<float>(i)}});
    return data;
}

// Holds a scene with one probe pool per spawnable name, all logging to the same list so that order
// across pools can be checked.
class SpawnManagerTest : public WorldTest {
protected:
    void SetUp() override {
        // The first entry of a pattern places no coin, so these three entries give two coins, at
        // heights -3 and -2.
        coinWaves.coinWave = {{"Pair", {0, 300, 200}}};
        obstacleData = TenObstacles();
        Build([this] {
            for (const char* name : {"Coin", "PowerUp", "Ariel"})
                pools->pools.push_back(ProbePool(name, &placed));
            for (const std::string& name : kObstacleNames) pools->pools.push_back(ProbePool(name, &placed));
            spawner = Engine::CreateObject("Spawner")->AddComponent<SpawnManager>();
            // Obstacles are timed in game seconds, while the pattern and coin counters advance
            // with levelSpeed and stand still at zero.
            spawner->obstacleSpawnInterval = 0.5f;
            spawner->alertSpawnInterval = 0.2f;
            spawner->patternSpawnInterval = 100;
            spawner->coinSpawnInterval = 30;
            spawner->powerupSpawnInterval = 200;
        });
        runtime().Step();  // run data zeroes its numbers here
        // Set after the step, because a speed given earlier would be zeroed and the coin phase
        // would never advance.
        data->levelSpeed = 14;
    }

    // Steps until a placement from the named pool appears after index from; false if none came.
    bool StepUntilPlaced(const std::string& pool, std::size_t from = 0, int maxFrames = 20000) {
        // The scan covers placements already recorded, so a caller waiting for a new one must pass
        // a from index past the old ones. The frame limit turns a stalled cycle into a failed test
        // instead of an endless loop.
        return runtime().StepUntil(
            [&] {
                for (std::size_t i = from; i < placed.size(); ++i)
                    if (placed[i].pool == pool) return true;
                return false;
            },
            maxFrames);
    }
    // Covers the half-open range from..to, with to cut to the list's size. A from at or past the
    // end gives an empty result.
    std::vector<std::string> Names(std::size_t from = 0, std::size_t to = SIZE_MAX) const {
        std::vector<std::string> names;
        for (std::size_t i = from; i < std::min(to, placed.size()); ++i) names.push_back(placed[i].pool);
        return names;
    }
    static std::vector<std::string> Repeat(const std::string& name, std::size_t n) {
        return std::vector<std::string>(n, name);
    }

    SpawnManager* spawner = nullptr;
    std::vector<Placement> placed;
};

TEST_F(SpawnManagerTest, NothingSpawnsBeforeTheFirstFormEvent) {
    // At 60 frames per game second this is 10 s, enough for many obstacles had the cycle been
    // running.
    runtime().StepFrames(600);
    EXPECT_TRUE(placed.empty());
}

TEST_F(SpawnManagerTest, OnFootTheCycleIsThreePatternsThenObstaclesThenOnePickup) {
    BecomeForm(PlayerState::Normal);
    ASSERT_TRUE(StepUntilPlaced("PowerUp"));
    const std::vector<std::string> names = Names();
    // Three patterns of two coins each.
    ASSERT_GE(names.size(), 6u);
    EXPECT_EQ(Names(0, 6), Repeat("Coin", 6));
    // Everything except the six coins and the closing pickup must be an obstacle, so 11 or 12
    // names in total are accepted.
    const std::size_t obstacles = names.size() - 7;
    EXPECT_TRUE(obstacles == 4 || obstacles == 5) << obstacles;
    for (std::size_t i = 6; i < names.size() - 1; ++i) {
        EXPECT_TRUE(IsObstacle(names[i])) << names[i];
        EXPECT_EQ(placed[i].position.x, CameraWidth());
        EXPECT_FLOAT_EQ(
            placed[i].position.y,
            obstacleData.obstacle[static_cast<std::size_t>(ObstacleIndex(names[i]))].obstaclePosition[1]);
    }
    EXPECT_EQ(placed.back().position, (Engine::Vector3{CameraWidth(), 0, 0}));

    // The pickup starts the next coin phase; no alert comes while on foot.
    const std::size_t pickup = placed.size() - 1;
    // The search starts at the pickup itself, which is not a coin, and stops at the first coin
    // after it. The slice below therefore holds exactly one name if nothing else came between.
    ASSERT_TRUE(StepUntilPlaced("Coin", pickup));
    EXPECT_EQ(Names(pickup + 1), Repeat("Coin", 1));
    for (const std::string& name : Names()) EXPECT_NE(name, "Ariel");
}

TEST_F(SpawnManagerTest, OnAPowerUpAlertsComeBesideTheCycleAndNoPickupIsPlaced) {
    BecomeForm(PlayerState::Normal);
    // Waiting for a coin puts the form change in the middle of a coin phase, which must go on
    // while alerts run beside it.
    ASSERT_TRUE(StepUntilPlaced("Coin"));
    BecomeForm(PlayerState::Rocket);

    // Two alerts beside the running coin phase, then no more.
    ASSERT_TRUE(StepUntilPlaced("Ariel"));
    const std::size_t firstAlert = placed.size() - 1;
    EXPECT_EQ(placed[firstAlert].position, (Engine::Vector3{CameraWidth() - 4, 0, 0}));
    ASSERT_TRUE(StepUntilPlaced("Ariel", firstAlert + 1));

    // Coins finish, then 6 or 7 obstacles of the flying set, then alerts again with coins.
    std::size_t obstaclesSeen = 0;
    // Stops at the first placement after the obstacle run, so the run is complete and can be
    // counted.
    ASSERT_TRUE(runtime().StepUntil(
        [&] {
            // The predicate runs repeatedly and rescans the whole list, so the count has to
            // restart from zero each time.
            obstaclesSeen = 0;
            for (const Placement& p : placed) obstaclesSeen += IsObstacle(p.pool);
            return obstaclesSeen > 0 && !IsObstacle(placed.back().pool);
        },
        20000));
    EXPECT_TRUE(obstaclesSeen == 6 || obstaclesSeen == 7) << obstaclesSeen;
    std::size_t alertsBeforeObstacles = 0;
    // The index is shared by both loops: the first leaves it on the first obstacle, the second
    // just past the last one. That is where the next cycle begins.
    std::size_t i = 0;
    for (; i < placed.size() && !IsObstacle(placed[i].pool); ++i)
        alertsBeforeObstacles += placed[i].pool == "Ariel";
    EXPECT_EQ(alertsBeforeObstacles, 2u);
    for (; i < placed.size() && IsObstacle(placed[i].pool); ++i) EXPECT_GE(ObstacleIndex(placed[i].pool), 4);

    // The next cycle opens with a fresh alert phase beside the coins, and still no pickup.
    const std::size_t afterObstacles = i;
    // Running on to the next obstacle closes the second coin phase, so the counts below cover all
    // of it: two alerts and three patterns of two coins.
    ASSERT_TRUE(runtime().StepUntil(
        [&] {
            for (std::size_t k = afterObstacles; k < placed.size(); ++k)
                if (IsObstacle(placed[k].pool)) return true;
            return false;
        },
        20000));
    std::size_t laterAlerts = 0, laterCoins = 0;
    for (std::size_t k = afterObstacles; k < placed.size() && !IsObstacle(placed[k].pool); ++k) {
        laterAlerts += placed[k].pool == "Ariel";
        laterCoins += placed[k].pool == "Coin";
    }
    EXPECT_EQ(laterAlerts, 2u);
    EXPECT_EQ(laterCoins, 6u);
    for (const std::string& name : Names()) EXPECT_NE(name, "PowerUp");
}

TEST_F(SpawnManagerTest, FormEventsRestartOrStopTheCycle) {
    struct Case {
        const char* label;
        PlayerState form;   // the form while obstacles run
        PlayerState event;  // what the player announces then
        bool coinsRestart;
    };
    const Case cases[] = {
        // A power-up ends: alerts stop and the cycle starts over with coins.
        {"power-down", PlayerState::Jet, PlayerState::Normal, true},
        // The normal auto crashes: everything stops.
        {"crash", PlayerState::Normal, PlayerState::Dead, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        placed.clear();
        BecomeForm(PlayerState::Normal);
        // Power-up forms are entered from Normal, so the cycle is already running when the form
        // changes.
        if (c.form != PlayerState::Normal) BecomeForm(c.form);
        ASSERT_TRUE(
            runtime().StepUntil([&] { return !placed.empty() && IsObstacle(placed.back().pool); }, 20000));
        ASSERT_TRUE(spawner->canSpawnObstcale);

        BecomeForm(c.event);
        // No frame is stepped after the event, so the flags and counters must change within the
        // event itself.
        EXPECT_FALSE(spawner->canSpawnObstcale);
        EXPECT_FALSE(spawner->canSpawnAlert);
        EXPECT_FALSE(spawner->canSpawnPowerUp);
        EXPECT_EQ(spawner->canSpawnCoin, c.coinsRestart);
        if (c.coinsRestart) {
            EXPECT_EQ(spawner->coinIndex, 0);
            EXPECT_EQ(spawner->totalPatternsSpawned, 0);
        }
        const std::size_t mark = placed.size();
        runtime().StepFrames(40);  // shorter than a coin phase plus the first obstacle gap
        if (c.coinsRestart) {
            EXPECT_FALSE(Names(mark).empty());
            for (const std::string& name : Names(mark)) EXPECT_EQ(name, "Coin");
        } else {
            // With the 40 frames above this makes over 20 s of game time, in which a running
            // obstacle phase would have placed something.
            runtime().StepFrames(1200);
            EXPECT_EQ(placed.size(), mark);
        }
        // Dead is announced without storing an index, so Normal goes first to leave its own index
        // behind. The next case then starts from a stopped spawner.
        BecomeForm(PlayerState::Normal);
        BecomeForm(PlayerState::Dead);
    }
}

TEST_F(SpawnManagerTest, PauseFreezesEveryWorkerAndCounter) {
    BecomeForm(PlayerState::Normal);
    ASSERT_TRUE(StepUntilPlaced("Coin"));
    controller->SetPaused(true);
    const std::size_t mark = placed.size();
    // Exact float comparison works here because a paused counter must not be added to at all.
    const float pattern = spawner->lastPatternSpawnTime;
    const float coin = spawner->lastCoinSpawnTime;
    runtime().StepFrames(1200);
    EXPECT_EQ(placed.size(), mark);
    EXPECT_EQ(spawner->lastPatternSpawnTime, pattern);
    EXPECT_EQ(spawner->lastCoinSpawnTime, coin);
    controller->SetPaused(false);
    // Starting at mark ignores the coin placed before the pause, so only a resumed phase can
    // satisfy this.
    ASSERT_TRUE(StepUntilPlaced("Coin", mark));
}

TEST_F(SpawnManagerTest, AStoppedWorldHoldsCoinsButObstaclesFollowGameTime) {
    BecomeForm(PlayerState::Normal);
    data->levelSpeed = 0;
    runtime().StepFrames(600);
    EXPECT_TRUE(placed.empty());
    // The counter itself must stay at zero. An empty list alone would also fit a pattern that was
    // merely late.
    EXPECT_EQ(spawner->lastPatternSpawnTime, 0);

    data->levelSpeed = 14;
    // The world has to move again for the coin phase to finish; it is stopped only once obstacles
    // are enabled.
    ASSERT_TRUE(runtime().StepUntil([&] { return spawner->canSpawnObstcale; }, 20000));
    data->levelSpeed = 0;
    const std::size_t mark = placed.size();
    runtime().StepFrames(120);  // 2 s of game time at 0.5 s per obstacle
    std::size_t obstacles = 0;
    for (const std::string& name : Names(mark)) obstacles += IsObstacle(name);
    // Four intervals fit in 2 s. Asking for three leaves room for where in an interval the window
    // opens, and a run on foot has at least four obstacles.
    EXPECT_GE(obstacles, 3u);
}

TEST_F(SpawnManagerTest, CoinHeightsAreWholeUnitsByIntegerDivision) {
    struct Case {
        int yPos;
        float y;
    };
    // The height is the negated quotient of yPos / 100, truncated toward zero: 150 gives -1, -250
    // gives 2, and both 99 and -99 give 0. Rounding or float division would fail here.
    const std::vector<Case> cases = {{150, -1}, {-250, 2}, {99, 0},   {-99, 0},
                                     {300, -3}, {0, 0},    {-100, 1}, {1999, -19}};
    // The leading entry must be skipped. If it made a coin, that coin would sit at -123 and shift
    // every later comparison by one.
    CoinWavePosition pattern{"Heights", {12345}};
    for (const Case& c : cases) pattern.yPos.push_back(c.yPos);
    // DataManager holds a pointer to this fixture member, so new patterns reach the spawner
    // without rebuilding the scene. They are set before the form event starts the cycle.
    coinWaves.coinWave = {pattern};
    spawner->maxPatternLimit = 3;
    BecomeForm(PlayerState::Normal);
    ASSERT_TRUE(runtime().StepUntil([&] { return placed.size() >= cases.size(); }, 20000));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].yPos);
        EXPECT_EQ(placed[i].pool, "Coin");
        EXPECT_EQ(placed[i].position, (Engine::Vector3{CameraWidth(), cases[i].y, 0}));
    }
}

TEST_F(SpawnManagerTest, PatternsOfOneEntryFinishWithoutACoin) {
    // With no heights after the first entry a pattern must still count as finished, otherwise the
    // cycle would never reach its obstacles.
    coinWaves.coinWave = {{"Empty", {0}}};
    BecomeForm(PlayerState::Normal);
    ASSERT_TRUE(runtime().StepUntil([&] { return !placed.empty(); }, 20000));
    EXPECT_TRUE(IsObstacle(placed.front().pool)) << placed.front().pool;
}

TEST_F(SpawnManagerTest, NeighbouringObstaclesNeverShareATypeAndFlyingFormsMeetOnlyTheLaterTypes) {
    struct Case {
        PlayerState form;
        int lowest;
    };
    // Bird, Rocket and Jet draw from index 4 upward. Taxi and Horn are limited no more than Normal
    // is.
    for (const Case& c :
         {Case{PlayerState::Normal, 0}, Case{PlayerState::Bird, 4}, Case{PlayerState::Rocket, 4},
          Case{PlayerState::Jet, 4}, Case{PlayerState::Taxi, 0}, Case{PlayerState::Horn, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.form));
        placed.clear();
        // Normal restarts the cycle with coins, and the form follows before any frame runs, so no
        // obstacle of the previous case or of the Normal set enters the new list.
        BecomeForm(PlayerState::Normal);
        BecomeForm(c.form);
        std::vector<int> types;
        // A run has only a few obstacles, so 40 of them span several cycles, hence the larger
        // frame limit. Coins, alerts and pickups are filtered out, so the last obstacle of one run
        // is also compared with the first of the next.
        ASSERT_TRUE(runtime().StepUntil(
            [&] {
                types.clear();
                for (const Placement& p : placed)
                    if (IsObstacle(p.pool)) types.push_back(ObstacleIndex(p.pool));
                return types.size() >= 40;
            },
            200000));
        for (std::size_t i = 0; i < types.size(); ++i) {
            EXPECT_GE(types[i], c.lowest);
            if (i > 0) {
                EXPECT_NE(types[i], types[i - 1]);
            }
        }
    }
}

TEST_F(SpawnManagerTest, AMissingPoolSkipsThatSpawnAndTheCycleGoesOn) {
    // Coin was added first, so it is the front element.
    pools->pools.erase(pools->pools.begin());  // no "Coin" pool
    Engine::LogCapture log;
    BecomeForm(PlayerState::Normal);
    ASSERT_TRUE(StepUntilPlaced("PowerUp"));
    // Three patterns of two coins make six failed requests. Each is logged once and not retried,
    // and the wait ends before the next coin phase can add more.
    EXPECT_EQ(log.Count("Coin is not found in the pool"), 6u);
}

TEST(WaveDataValidation, AcceptsDataWithinTheLimits) {
    // A single entry is enough for a valid pattern, even though it places no coin.
    CoinWaveData coins{{{"One", {0}}, {"Arc", {0, 300, 200, 300}}}};
    EXPECT_TRUE(ValidateWaveData(coins, TenObstacles()).empty());
}

TEST(WaveDataValidation, NamesEveryBadEntry) {
    struct Case {
        const char* label;
        CoinWaveData coins;
        ObstacleData obstacles;
        std::vector<std::string> expected;  // each must appear in its own line
    };
    ObstacleData shortDog = TenObstacles();
    // One number is too few, since the height is read from index 1.
    shortDog.obstacle[3].obstaclePosition = {-3};
    ObstacleData nine = TenObstacles();
    nine.obstacle.pop_back();
    ObstacleData eleven = TenObstacles();
    eleven.obstacle.push_back({"Extra", {0, 1}});
    // Emptying the eleventh entry makes it wrong twice over: it is beyond the ten known types, and
    // it has no position. Both the count and the entry must be reported.
    eleven.obstacle.back().obstaclePosition.clear();
    const std::vector<Case> cases = {
        {"no patterns", {}, TenObstacles(), {"coinWave has no patterns"}},
        {"empty pattern",
         {{{"Fine", {0, 100}}, {"Hollow", {}}}},
         TenObstacles(),
         {"coinWave[1] \"Hollow\" has no yPos"}},
        {"short heights", {{{"Fine", {0}}}}, shortDog, {"obstacle[3] \"Dog\" (Dog) has 1 obstaclePosition"}},
        {"nine obstacles", {{{"Fine", {0}}}}, nine, {"obstacle has 9 entries"}},
        {"eleven obstacles",
         {{{"Fine", {0}}}},
         eleven,
         {"obstacle has 11 entries", "obstacle[10] \"Extra\" (no type) has 0"}},
        {"several at once",
         {{{"A", {}}, {"B", {}}}},
         shortDog,
         {"coinWave[0] \"A\"", "coinWave[1] \"B\"", "obstacle[3]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::string> errors = ValidateWaveData(c.coins, c.obstacles);
        // The exact count catches surplus messages, and it shows that checking goes on after the
        // first error: two hollow patterns and a short Dog give three.
        EXPECT_EQ(errors.size(), c.expected.size());
        for (const std::string& want : c.expected) {
            // Matching by substring leaves the order and the rest of the wording free.
            const bool found = std::any_of(errors.begin(), errors.end(), [&](const std::string& e) {
                return e.find(want) != std::string::npos;
            });
            EXPECT_TRUE(found) << want;
        }
    }
}

}  // namespace
