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

class WorldSceneTest : public WorldTest {
protected:
    void BuildFrom(WorldConfig config) {
        Build([this, config] { world = BuildWorld(*data, config); });
    }
    void BuildShipped() { BuildFrom(Calvora::Scenes::LoadWorldConfig(Calvora::Scenes::WorldConfigPath(""))); }

    WorldObjects world;
};

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

TEST_F(WorldSceneTest, EveryPoolNameHasATemplateOfTheRightKind) {
    BuildShipped();
    const std::vector<std::string>& names = Calvora::Scenes::WorldPoolNames();
    ASSERT_EQ(names.size(), 71u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 71u);
    ASSERT_EQ(world.poolManager->pools.size(), 71u);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(world.poolManager->pools[i].ObjectName(), names[i]);

    const std::set<std::string> overhead = {"BannerBoard", "DirectionBoard", "ElectricBoard"};
    const std::set<std::string> road = {"Barricade", "BrokenPipe", "Bull",   "Dog",
                                        "ManHole",   "Police",     "TarDrum"};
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
            EXPECT_EQ(o->GetComponent<Engine::Collider2D>(), nullptr);
        } else if (name == "Coin" || name == "PowerUp") {
            auto* c = o->GetComponent<Collectables>();
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->collectableType, name == "Coin" ? Collectables::CollectableType::Coin
                                                         : Collectables::CollectableType::PowerUp);
            EXPECT_EQ(o->Layer(), ToInt(name == "Coin" ? LayerID::Coin : LayerID::PowerUp));
        } else if (name.find("Part") != std::string::npos) {
            EXPECT_NE(o->GetComponent<AutoParts>(), nullptr);
            EXPECT_EQ(o->GetComponent<Engine::Rigidbody2D>()->Type(), Engine::BodyType::Dynamic);
        } else {
            auto* e = o->GetComponent<ParallaxElements>();
            ASSERT_NE(e, nullptr);
            using S = ParallaxElements::ElementSpeed;
            const S want = StartsWith(name, "MidBuilding") ? S::MidBuilding
                           : StartsWith(name, "Monument")  ? S::Monument
                                                           : S::Building;
            EXPECT_EQ(e->elementSpeed, want);
        }
        copy->PoolDestroy();
    }
}

TEST_F(WorldSceneTest, TheShippedDataIsAcceptedWhole) {
    Engine::LogCapture log;
    BuildShipped();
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
    EXPECT_FLOAT_EQ(roadTop, -3.4f);
}

TEST_F(WorldSceneTest, WorldLayersMeetOnlyWhereSomethingReacts) {
    BuildShipped();
    using L = LayerID;
    const std::set<std::pair<L, L>> meet = {{L::Player, L::Ground},   {L::Player, L::Coin},
                                            {L::Player, L::PowerUp},  {L::Player, L::Obstacle},
                                            {L::Player, L::Sky},      {L::Player, L::LargeObstacle},
                                            {L::CoinMagnet, L::Coin}, {L::Horn, L::Obstacle}};
    for (int a = 9; a <= 17; ++a)
        for (int b = 9; b <= 17; ++b) {
            const bool want = meet.count({static_cast<L>(a), static_cast<L>(b)}) ||
                              meet.count({static_cast<L>(b), static_cast<L>(a)});
            EXPECT_EQ(Engine::Physics2D::LayersCollide(a, b), want) << a << " " << b;
        }
    // Loose debris (default layer) still lands on the ground.
    EXPECT_TRUE(Engine::Physics2D::LayersCollide(0, ToInt(L::Ground)));
}

// Refused world data: each case is one document and the lines that must name what is wrong.
struct BadData {
    const char* label;
    const char* json;
    std::vector<std::string> expected;
    bool waveDataAccepted;
};

void PrintTo(const BadData& d, std::ostream* os) {
    *os << d.label;
}

class WorldDataRefusal : public WorldSceneTest, public ::testing::WithParamInterface<BadData> {};

TEST_P(WorldDataRefusal, IsLoggedByNameAndSpawnsNothingFromIt) {
    const BadData& c = GetParam();
    Engine::LogCapture log;
    BuildFrom(Calvora::Scenes::ParseWorldConfig(c.json));
    for (const std::string& want : c.expected) {
        EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, want)) << want;
        EXPECT_TRUE(std::any_of(world.errors.begin(), world.errors.end(), [&](const std::string& e) {
            return e.find(want) != std::string::npos;
        })) << want;
    }
    EXPECT_EQ(world.waveDataAccepted, c.waveDataAccepted);
    EXPECT_EQ(DataManager::CoinWaveData() != nullptr, c.waveDataAccepted);
    EXPECT_EQ(DataManager::ObstacleData() != nullptr, c.waveDataAccepted);
    // Intervals are always usable, whatever was given.
    EXPECT_GT(world.spawner->coinSpawnInterval, 0);
    EXPECT_GT(world.spawner->obstacleSpawnInterval, 0);

    runtime().Step();
    data->levelSpeed = 14;
    BecomeForm(PlayerState::Normal);
    // Whether the spawner placed anything: coins first, then obstacles and the pickup.
    std::vector<std::string> spawnable = {"Coin", "PowerUp"};
    for (int i = 0; i < SpawnManager::kObstacleTypeCount; ++i)
        spawnable.emplace_back(SpawnManager::ObstacleTypeName(static_cast<SpawnManager::ObstacleType>(i)));
    bool spawned = false;
    for (int frame = 0; frame < 900; ++frame) {
        runtime().Step();
        for (const std::string& name : spawnable)
            for (IPoolable* copy : world.poolManager->Find(name)->pooledObject)
                spawned = spawned || copy->IsAlive();
    }
    EXPECT_EQ(spawned, c.waveDataAccepted);
}

const char* kNineObstacles = R"({"obstacleData": {"obstacle": [
    {"Label": "a", "obstaclePosition": [0, -3]}, {"Label": "b", "obstaclePosition": [0, -3]},
    {"Label": "c", "obstaclePosition": [0, -3]}, {"Label": "d", "obstaclePosition": [0, -3]},
    {"Label": "e", "obstaclePosition": [0, -3]}, {"Label": "f", "obstaclePosition": [0, -3]},
    {"Label": "g", "obstaclePosition": [0, -3]}, {"Label": "h", "obstaclePosition": [0, -3]},
    {"Label": "i", "obstaclePosition": [0, -3]}]}})";

INSTANTIATE_TEST_SUITE_P(
    Cases, WorldDataRefusal,
    ::testing::Values(
        BadData{"no patterns",
                R"({"coinWaveData": {"coinWave": []}})",
                {"World wave data rejected: coinWave has no patterns"},
                false},
        BadData{
            "empty pattern",
            R"({"coinWaveData": {"coinWave": [{"PatternID": "Fine", "yPos": [0, 300]}, {"PatternID": "Broken", "yPos": []}]}})",
            {"coinWave[1] \"Broken\" has no yPos entries"},
            false},
        BadData{"nine obstacles", kNineObstacles, {"obstacle has 9 entries"}, false},
        BadData{"interval not positive",
                R"({"spawner": {"coinSpawnInterval": 0, "obstacleSpawnInterval": -1}})",
                {"spawner.coinSpawnInterval is 0", "spawner.obstacleSpawnInterval is -1"},
                true},
        BadData{"wrong type",
                R"({"spawner": {"patternSpawnInterval": "fast"}})",
                {"spawner.patternSpawnInterval has the wrong type"},
                true},
        BadData{"not JSON", "{ nope", {"World data: world data is not JSON"}, true}),
    [](const ::testing::TestParamInfo<BadData>& info) {
        std::string name = info.param.label;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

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
    int formIndex = 0;
    auto play = [&](int seconds, std::map<std::string, std::size_t>* placements) {
        std::map<std::string, std::size_t> alive;
        for (int frame = 0; frame < seconds * 60; ++frame) {
            if (frame % 1500 == 900) BecomeForm(forms[formIndex++ % 4]);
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
                if (now > alive[pool.objectName])
                    (*placements)[pool.objectName] += now - alive[pool.objectName];
                alive[pool.objectName] = now;
            }
        }
    };
    play(30, nullptr);  // warm-up
    std::map<std::string, std::size_t> sizes;
    for (const Pool& pool : world.poolManager->pools) sizes[pool.objectName] = pool.pooledObject.size();

    std::map<std::string, std::size_t> placements;
    play(150, &placements);
    for (const Pool& pool : world.poolManager->pools)
        EXPECT_EQ(pool.pooledObject.size(), sizes[pool.objectName]) << pool.objectName << " grew";
    // Everything kept coming: coins, obstacles, pickups, alerts, crows, debris and scenery.
    for (const char* name : {"Coin", "PowerUp", "Ariel", "Crow", "TaxiPart1", "Building1", "MidBuilding1",
                             "Monument1", "Foreground01"})
        EXPECT_GT(placements[name], 0u) << name;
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
        for (IPoolable* copy : pool.pooledObject) EXPECT_FALSE(copy->IsAlive()) << pool.objectName;
    }
}

}  // namespace
