// The world as the game scene builds it: every pool with the right template, the shipped data,
// refused data, the layer matrix, and a long stretch of play in which no pool grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "scenes/world_scene.h"
#include "world/auto_parts.h"
#include "world/collectables.h"
#include "world/layer_id.h"
#include "world/obstacle.h"
#include "world_fixture.h"

namespace {

using namespace WorldTestSupport;
using namespace Calvora::Trundlo;
using Calvora::Scenes::BuildWorld;
using Calvora::Scenes::WorldConfig;
using Calvora::Scenes::WorldObjects;

// Fixture for the tests that need a full world. Each test calls one of the build methods before it
// touches the world member, because that member is only assigned inside the callback handed to
// Build.
class WorldSceneTest : public WorldTest {
protected:
    // The config is taken by value and copied into the lambda, so the callback never depends on
    // the caller's object still existing when Build runs it. The result lands in the world member,
    // where the tests read it.
    void BuildFrom(WorldConfig config) {
        Build([this, config] { world = BuildWorld(*data, config); });
    }
    void BuildShipped() { BuildFrom(Calvora::Scenes::LoadWorldConfig(Calvora::Scenes::WorldConfigPath(""))); }

    WorldObjects world;
};

// Passing position 0 to rfind lets it match only at the very start, so the rest of the string is
// not scanned. MidBuilding1 therefore does not start with Building, which keeps the two name
// families apart.
bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

TEST_F(WorldSceneTest, EveryPoolNameHasATemplateOfTheRightKind) {
    BuildShipped();
    const std::vector<std::string>& names = Calvora::Scenes::WorldPoolNames();
    // The counts are asserted rather than expected because the loop below indexes the pools by the
    // position of each name. Adding or removing a pool means changing the 71 here and in the two
    // checks that follow.
    ASSERT_EQ(names.size(), 71u);
    // A set drops repeats, so its size only equals 71 when no pool name occurs twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 71u);
    ASSERT_EQ(world.poolManager->pools.size(), 71u);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(world.poolManager->pools[i].ObjectName(), names[i]);

    // These two sets choose the expected layer further down: overhead boards must sit on
    // LargeObstacle and road obstacles on Obstacle. Both need an Obstacle component and a trigger
    // collider.
    const std::set<std::string> overhead = {"BannerBoard", "DirectionBoard", "ElectricBoard"};
    const std::set<std::string> road = {"Barricade", "BrokenPipe", "Bull",   "Dog",
                                        "ManHole",   "Police",     "TarDrum"};
    // Takes one copy from each pool and checks it by kind. The branches run from exact names to
    // the Part substring and end in a catch-all that expects scenery, so a pool of a new kind
    // needs its own branch before the last one.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        IPoolable* copy = PoolManager::Instantiate(name, {40, 0, 0});
        ASSERT_NE(copy, nullptr);
        Engine::GameObject* o = copy->GetSceneObject();
        EXPECT_EQ(o->Name(), name + "(Clone)");
        EXPECT_TRUE(copy->IsAlive());
        EXPECT_GT(o->GetComponent<Engine::SpriteRenderer>()->Bounds().size.x, 0) << "draws something";
        if (road.count(name) || overhead.count(name)) {
            EXPECT_NE(o->GetComponent<Obstacle>(), nullptr);
            EXPECT_EQ(o->Layer(), ToInt(overhead.count(name) ? LayerID::LargeObstacle : LayerID::Obstacle));
            EXPECT_TRUE(o->GetComponent<Engine::Collider2D>()->isTrigger);
        } else if (name == "Crow") {
            EXPECT_NE(o->GetComponent<CrowObstacle>(), nullptr);
            EXPECT_EQ(o->Layer(), ToInt(LayerID::Obstacle));
        } else if (name == "Ariel") {
            EXPECT_NE(o->GetComponent<ArielObstacle>(), nullptr);
            // Ariel must carry no collider at all, unlike the road and overhead obstacles, whose
            // collider has to be a trigger.
            EXPECT_EQ(o->GetComponent<Engine::Collider2D>(), nullptr);
        } else if (name == "Coin" || name == "PowerUp") {
            auto* c = o->GetComponent<Collectables>();
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->collectableType, name == "Coin" ? Collectables::CollectableType::Coin
                                                         : Collectables::CollectableType::PowerUp);
            EXPECT_EQ(o->Layer(), ToInt(name == "Coin" ? LayerID::Coin : LayerID::PowerUp));
        } else if (name.find("Part") != std::string::npos) {
            EXPECT_NE(o->GetComponent<AutoParts>(), nullptr);
            // Debris has to be a dynamic body, since the long play test throws these pieces with
            // AddForce and expects them to move through their pool.
            EXPECT_EQ(o->GetComponent<Engine::Rigidbody2D>()->Type(), Engine::BodyType::Dynamic);
        } else {
            auto* e = o->GetComponent<ParallaxElements>();
            ASSERT_NE(e, nullptr);
            using S = ParallaxElements::ElementSpeed;
            // Only the MidBuilding and Monument prefixes have a speed of their own. Every other
            // name that reaches this branch, such as Foreground01, is expected to move at the
            // Building speed.
            const S want = StartsWith(name, "MidBuilding") ? S::MidBuilding
                           : StartsWith(name, "Monument")  ? S::Monument
                                                           : S::Building;
            EXPECT_EQ(e->elementSpeed, want);
        }
        // Hands the copy back before the next name is tried, so the loop does not pile up live
        // objects.
        copy->PoolDestroy();
    }
}

TEST_F(WorldSceneTest, TheShippedDataIsAcceptedWhole) {
    // The capture has to exist before the world is built, otherwise messages logged during loading
    // and building would be missed by the checks below.
    Engine::LogCapture log;
    BuildShipped();
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(world.errors.empty()) << world.errors.front();
    EXPECT_TRUE(world.waveDataAccepted);
    ASSERT_NE(DataManager::CoinWaveData(), nullptr);
    EXPECT_GE(DataManager::CoinWaveData()->coinWave.size(), 3u);
    EXPECT_EQ(DataManager::ObstacleData()->obstacle.size(), 10u);
    EXPECT_FALSE(log.Contains(Engine::LogLevel::Error, "World"));
    // Every sprite the templates name is defined.
    EXPECT_FALSE(log.Contains(Engine::LogLevel::Warning, "placeholder"));
    // The road's top is the ground the auto drives on.
    const float roadTop = world.parallax->roadHeight + 1.6f;
    // The sum gives -3.4 only when roadHeight is -5, as -5 + 1.6 = -3.4. The comparison allows for
    // float rounding, which an exact one would not.
    EXPECT_FLOAT_EQ(roadTop, -3.4f);
}

TEST_F(WorldSceneTest, WorldLayersMeetOnlyWhereSomethingReacts) {
    BuildShipped();
    using L = LayerID;
    // Each pair is listed one way round only; the loop looks it up in both orders. A layer paired
    // with itself is absent, so two objects on the same world layer are expected to pass through
    // each other.
    const std::set<std::pair<L, L>> meet = {{L::Player, L::Ground},   {L::Player, L::Coin},
                                            {L::Player, L::PowerUp},  {L::Player, L::Obstacle},
                                            {L::Player, L::Sky},      {L::Player, L::LargeObstacle},
                                            {L::CoinMagnet, L::Coin}, {L::Horn, L::Obstacle}};
    // Walks all 81 ordered pairs of layers 9 to 17, so each unequal pair is asked both ways and
    // the matrix is also shown to be symmetric. A new world layer outside this range would go
    // unchecked until the bounds are widened.
    for (int a = 9; a <= 17; ++a)
        for (int b = 9; b <= 17; ++b) {
            const bool want = meet.count({static_cast<L>(a), static_cast<L>(b)}) ||
                              meet.count({static_cast<L>(b), static_cast<L>(a)});
            EXPECT_EQ(Engine::Physics2D::LayersCollide(a, b), want) << a << " " << b;
        }
    // Loose debris (default layer) still lands on the ground.
    EXPECT_TRUE(Engine::Physics2D::LayersCollide(0, ToInt(L::Ground)));
}

// Faulty world data: each case is one document, the lines that must name what is wrong, and whether
// the file is refused (the game does not start) or only the named entries are dropped.
struct BadData {
    // Becomes part of the test name once its spaces are replaced, so labels must be unique and
    // hold only letters, digits, underscores and spaces.
    const char* label;
    const char* json;
    // Each text is the start of one message without its "world.json: " prefix, so a case may leave
    // off the ending. The list must cover every error, because the test also compares the counts.
    std::vector<std::string> expected;
    bool refused;
};

// GoogleTest finds this through the namespace of BadData and uses it to show a parameter. Without
// it, failures would print the raw bytes of the struct.
void PrintTo(const BadData& d, std::ostream* os) {
    *os << d.label;
}

// Joins the world fixture with the parameter interface, which lets TEST_P read its case through
// GetParam while still using the build helpers.
class WorldDataProblem : public WorldSceneTest, public ::testing::WithParamInterface<BadData> {};

TEST_P(WorldDataProblem, IsLoggedByFileAndPathAndTheRoadStillFillsUp) {
    const BadData& c = GetParam();
    Engine::LogCapture log;
    const WorldConfig config = Calvora::Scenes::ParseWorldConfig(c.json);
    EXPECT_EQ(config.refused, c.refused);
    // The world is built even from a refused config, so the checks below hold for those cases too:
    // the wave data is accepted, the intervals are positive and something spawns.
    BuildFrom(config);
    for (const std::string& want : c.expected) {
        EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "world.json: " + want)) << want;
        // The log check finds the text anywhere in a message, while this one requires an entry in
        // world.errors to begin with it. Order does not matter, as any entry may match.
        EXPECT_TRUE(std::any_of(world.errors.begin(), world.errors.end(), [&](const std::string& e) {
            return e.rfind("world.json: " + want, 0) == 0;
        })) << want;
    }
    // Catches surplus messages, which the search above would let through. The case with every
    // pattern broken, for example, must give exactly three: one per pattern and one for the list
    // left empty.
    EXPECT_EQ(world.errors.size(), c.expected.size());
    EXPECT_TRUE(world.waveDataAccepted);
    // Intervals are always usable, whatever was given.
    EXPECT_GT(world.spawner->coinSpawnInterval, 0);
    EXPECT_GT(world.spawner->obstacleSpawnInterval, 0);

    runtime().Step();
    data->levelSpeed = 14;
    BecomeForm(PlayerState::Normal);
    // Nothing of it leaves an empty road: coins come first, then obstacles and the pickup.
    std::vector<std::string> spawnable = {"Coin", "PowerUp"};
    for (int i = 0; i < SpawnManager::kObstacleTypeCount; ++i)
        spawnable.emplace_back(SpawnManager::ObstacleTypeName(static_cast<SpawnManager::ObstacleType>(i)));
    bool spawned = false;
    // 900 frames are 15 seconds at the 60 frames per second used by the long play test. The flag
    // is latched on each frame because a copy may appear and be gone again before the loop ends.
    for (int frame = 0; frame < 900; ++frame) {
        runtime().Step();
        for (const std::string& name : spawnable)
            for (IPoolable* copy : world.poolManager->Find(name)->pooledObject)
                spawned = spawned || copy->IsAlive();
    }
    EXPECT_TRUE(spawned);
}

// All nine entries are well formed, so the length of the list is the only thing that can be
// reported.
const char* kNineObstacles = R"({"obstacleData": {"obstacle": [
    {"Label": "a", "obstaclePosition": [0, -3]}, {"Label": "b", "obstaclePosition": [0, -3]},
    {"Label": "c", "obstaclePosition": [0, -3]}, {"Label": "d", "obstaclePosition": [0, -3]},
    {"Label": "e", "obstaclePosition": [0, -3]}, {"Label": "f", "obstaclePosition": [0, -3]},
    {"Label": "g", "obstaclePosition": [0, -3]}, {"Label": "h", "obstaclePosition": [0, -3]},
    {"Label": "i", "obstaclePosition": [0, -3]}]}})";

// The first eight cases damage list entries or optional tables and leave the config usable. The
// last five break a spawner value, a section's type or the document itself, and must set refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorldDataProblem,
    ::testing::Values(
        BadData{"no patterns",
                R"({"coinWaveData": {"coinWave": []}})",
                {"coinWaveData.coinWave: expected at least one usable coin pattern, found a list; the "
                 "built-in coin patterns are used"},
                false},
        BadData{
            "empty pattern",
            R"({"coinWaveData": {"coinWave": [{"PatternID": "Fine", "yPos": [0, 300]}, {"PatternID": "Broken", "yPos": []}]}})",
            {"coinWaveData.coinWave[1].yPos: expected a list of 1 or more whole numbers, found a list; that "
             "pattern is left out"},
            false},
        BadData{"wave data as a list",
                R"({"coinWaveData": [{"PatternID": "Fine", "yPos": [0, 300]}]})",
                {"coinWaveData: expected an object with a \"coinWave\" list, found a list"},
                false},
        BadData{"patterns as an object",
                R"({"coinWaveData": {"coinWave": {"PatternID": "Fine", "yPos": [0, 300]}}})",
                {"coinWaveData.coinWave: expected a list of coin patterns, found an object"},
                false},
        BadData{
            "every pattern broken",
            R"({"coinWaveData": {"coinWave": [{"yPos": "low"}, 7]}})",
            {"coinWaveData.coinWave[0].yPos: expected a list of 1 or more whole numbers, found the string "
             "\"low\"",
             "coinWaveData.coinWave[1]: expected an object, found 7",
             "coinWaveData.coinWave: expected at least one usable coin pattern"},
            false},
        BadData{"nine obstacles",
                kNineObstacles,
                {"obstacleData.obstacle: expected a list of 10 obstacle entries, found a list; the built-in "
                 "obstacle heights are used"},
                false},
        BadData{
            "cloud with a text x",
            R"({"clouds": [{"sprite": "Cloud1", "x": "left", "y": 3}, {"sprite": "Cloud2", "x": 1, "y": 4}]})",
            {"clouds[0].x: expected a number, found the string \"left\"; that cloud is left out"},
            false},
        BadData{
            "template part with a text x",
            R"({"templates": {"Coin": {"parts": [{"sprite": "CoinShine", "x": "0.1"}]}}})",
            {"templates.Coin.parts[0].x: expected a number, found the string \"0.1\"; that part is left out"},
            false},
        BadData{"interval not positive",
                R"({"spawner": {"coinSpawnInterval": 0, "obstacleSpawnInterval": -1}})",
                {"spawner.obstacleSpawnInterval: expected a number above 0, found -1",
                 "spawner.coinSpawnInterval: expected a number above 0, found 0"},
                true},
        BadData{"wrong type",
                R"({"spawner": {"patternSpawnInterval": "fast"}})",
                {"spawner.patternSpawnInterval: expected a number above 0, found the string \"fast\""},
                true},
        BadData{"section not an object", R"({"train": 3})", {"train: expected an object, found 3"}, true},
        BadData{"not an object", "[]", {"expected an object, found a list"}, true},
        BadData{"not JSON", "{ nope", {"expected a JSON object, found text that is not JSON"}, true}),
    [](const ::testing::TestParamInfo<BadData>& test) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so "no
        // patterns" becomes no_patterns.
        std::string name = test.param.label;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(WorldConfigTest, ABadEntryDropsOnlyThatEntry) {
    // Three faults are planted among good entries: a fractional height in pattern B, a single
    // coordinate in obstacle 1 and a number as the second cloud's sprite. Cloud1 has no y and must
    // still be accepted.
    const WorldConfig config = Calvora::Scenes::ParseWorldConfig(R"({
        "coinWaveData": {"coinWave": [{"PatternID": "A", "yPos": [0, 100]}, {"PatternID": "B", "yPos": [0, 1.5]},
                                      {"PatternID": "C", "yPos": [0, 200, 300]}]},
        "obstacleData": {"obstacle": [
            {"Label": "0", "obstaclePosition": [0, -3]}, {"Label": "1", "obstaclePosition": [0]},
            {"Label": "2", "obstaclePosition": [0, -3]}, {"Label": "3", "obstaclePosition": [0, -3]},
            {"Label": "4", "obstaclePosition": [0, -3]}, {"Label": "5", "obstaclePosition": [0, -3]},
            {"Label": "6", "obstaclePosition": [0, -3]}, {"Label": "7", "obstaclePosition": [0, -3]},
            {"Label": "8", "obstaclePosition": [0, -3]}, {"Label": "9", "obstaclePosition": [0, -3]}]},
        "clouds": [{"sprite": "Cloud1", "x": 1}, {"sprite": 5}]})");
    EXPECT_FALSE(config.refused);
    ASSERT_EQ(config.coinWaveData.coinWave.size(), 2u);
    EXPECT_EQ(config.coinWaveData.coinWave[0].PatternID, "A");
    // With B dropped, C moves up to index 1. The error text below still says coinWave[1] for B,
    // because it gives the position in the document.
    EXPECT_EQ(config.coinWaveData.coinWave[1].yPos, (std::vector<int>{0, 200, 300}));
    const WorldConfig defaults = Calvora::Scenes::DefaultWorldConfig();
    ASSERT_EQ(config.obstacleData.obstacle.size(), 10u);
    EXPECT_EQ(config.obstacleData.obstacle[0].Label, "0");
    // A faulty obstacle is replaced rather than removed, so the list stays at ten and the later
    // entries keep their indexes.
    EXPECT_EQ(config.obstacleData.obstacle[1].obstaclePosition,
              defaults.obstacleData.obstacle[1].obstaclePosition);
    ASSERT_EQ(config.clouds.size(), 1u);
    EXPECT_EQ(config.clouds[0].position.x, 1);
    // Compares the whole list, so both wording and order are fixed. The cloud error comes first
    // although clouds stand last in the document.
    EXPECT_EQ(
        config.errors,
        (std::vector<std::string>{
            "world.json: clouds[1].sprite: expected a non-empty string, found 5; that cloud is left out",
            "world.json: coinWaveData.coinWave[1].yPos[1]: expected a whole number, found 1.5; that "
            "pattern is left out",
            "world.json: obstacleData.obstacle[1].obstaclePosition: expected a list of 2 or more numbers, "
            "found a list; that obstacle keeps its built-in height"}));
}

TEST_F(WorldSceneTest, LongPlayReusesEveryPoolWithoutGrowing) {
    BuildShipped();
    player->gameObject().SetPosition({-5.4f, -2.7f, 0});
    runtime().Step();
    controller->ChangeGameState(GameState::InGame);
    data->levelSpeed = static_cast<float>(data->normalGameSpeed);
    BecomeForm(PlayerState::Normal);

    // 15 s on foot, then 10 s on a power-up; each power-down throws two pieces, as the auto does.
    const PlayerState forms[] = {PlayerState::Rocket, PlayerState::Bird, PlayerState::Magnet,
                                 PlayerState::Jet};
    // Lives outside the lambda so the cycle carries on between calls: the warm-up uses Rocket, and
    // the measured run then starts with Bird.
    int formIndex = 0;
    // Advances the game and, when given a map, adds up how often each pool puts a copy into play.
    // The alive counts start at zero in every call, so copies already out at the first counted
    // frame are included.
    auto play = [&](int seconds, std::map<std::string, std::size_t>* placements) {
        std::map<std::string, std::size_t> alive;
        for (int frame = 0; frame < seconds * 60; ++frame) {
            // One cycle is 1500 frames, or 25 seconds. In the 9000 measured frames this line fires
            // at 900, 2400 and so on up to 8400, six times in all.
            if (frame % 1500 == 900) BecomeForm(forms[formIndex++ % 4]);
            // Frame 0 also satisfies the modulo, so the index test keeps debris from being thrown
            // when there is no power-up to end.
            if (frame % 1500 == 0 && Player::PowerUpIndex() > 1) {
                BecomeForm(PlayerState::Normal);
                for (const char* piece : {"TaxiPart1", "TaxiPart2"})
                    if (IPoolable* p = PoolManager::Instantiate(piece, {-5.4f, -2.7f, 0}))
                        p->GetSceneObject()->GetComponent<Engine::Rigidbody2D>()->AddForce({0, 900});
            }
            runtime().Step();
            if (!placements) continue;
            for (const Pool& pool : world.poolManager->pools) {
                std::size_t now = 0;
                for (IPoolable* copy : pool.pooledObject) now += copy->IsAlive();
                // Only a rise counts. Live copies going 2, 4, 3, 4 add 2 and then 1. A copy
                // returned and another placed within the same frame cancel out, so the total is a
                // lower bound.
                if (now > alive[pool.objectName])
                    (*placements)[pool.objectName] += now - alive[pool.objectName];
                alive[pool.objectName] = now;
            }
        }
    };
    play(30, nullptr);  // warm-up
    std::map<std::string, std::size_t> sizes;
    // Sizes are recorded after the warm-up, so growth during those 30 seconds is allowed and only
    // later growth fails the test.
    for (const Pool& pool : world.poolManager->pools) sizes[pool.objectName] = pool.pooledObject.size();

    std::map<std::string, std::size_t> placements;
    play(150, &placements);
    for (const Pool& pool : world.poolManager->pools)
        EXPECT_EQ(pool.pooledObject.size(), sizes[pool.objectName]) << pool.objectName << " grew";
    // Everything kept coming: coins, obstacles, pickups, alerts, crows, debris and scenery.
    for (const char* name : {"Coin", "PowerUp", "Ariel", "Crow", "TaxiPart1", "Building1", "MidBuilding1",
                             "Monument1", "Foreground01"})
        EXPECT_GT(placements[name], 0u) << name;
    // Sums over all obstacle types, since which type appears is not fixed here. More than 50 in
    // 150 seconds means better than one every three seconds on average.
    std::size_t obstacles = 0;
    for (int i = 0; i < SpawnManager::kObstacleTypeCount; ++i)
        obstacles += placements[SpawnManager::ObstacleTypeName(static_cast<SpawnManager::ObstacleType>(i))];
    EXPECT_GT(obstacles, 50u);
    EXPECT_GT(data->levelSpeed, 14);  // the run sped up meanwhile

    // At game over every pooled thing that can hurt or be taken leaves the road; scenery stays.
    controller->ChangeGameState(GameState::GameOver);
    for (const Pool& pool : world.poolManager->pools) {
        const bool scenery =
            StartsWith(pool.objectName, "Building") || StartsWith(pool.objectName, "MidBuilding") ||
            StartsWith(pool.objectName, "Monument") || StartsWith(pool.objectName, "Foreground") ||
            pool.objectName == "TarRoad" || pool.objectName == "Ariel";
        if (scenery) continue;
        // No frame is stepped after the state change, so the copies must already be put away when
        // ChangeGameState returns.
        for (IPoolable* copy : pool.pooledObject) EXPECT_FALSE(copy->IsAlive()) << pool.objectName;
    }
}

}  // namespace
