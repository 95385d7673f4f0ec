/*
 * Builds the game world's objects from a WorldConfig and hands them back as WorldObjects.
 * BuildWorld sets the layer collisions, then makes the pools, the spawner with its wave data, the
 * scenery, the train, the clouds and the two limits. Pooled objects come from prefabs, each a name
 * and a lambda that holds its own copy of a look and assembles one object from it. Names tie
 * things together: a pool, its look in the config and its default sprite share one. The sprites
 * have to be defined before this runs, because they are fetched by name.
 */
#include "scenes/world_scene.h"

#include <cmath>
#include <utility>

#include "platform/physics.h"
#include "platform/render.h"
#include "world/auto_parts.h"
#include "world/collectables.h"
#include "world/layer_id.h"
#include "world/obstacle.h"

namespace Calvora::Scenes {

namespace {

using namespace Calvora::Trundlo;
using Engine::GameObject;
using Engine::Vector2;

// Debris pools of the power-up forms that break into two pieces, then those that break into one.
const char* const kTwoPieceForms[] = {"Bird", "Rocket", "Jet", "Taxi"};
const char* const kOnePieceForms[] = {"ScareCrow", "Magnet", "Horn"};
// Overhead obstacles the auto drives under; everything else stands on the road.
bool IsOverhead(SpawnManager::ObstacleType type) {
    // Decides the layer in AddPools: these three go to LargeObstacle, which the player meets but
    // the horn does not.
    return type == SpawnManager::ObstacleType::BannerBoard ||
           type == SpawnManager::ObstacleType::DirectionBoard ||
           type == SpawnManager::ObstacleType::ElectricBoard;
}

// How much smaller than its body an obstacle's trigger is, so grazing an edge is forgiven.
constexpr float kColliderInset = 0.9f;

// A pool the config does not mention still gets a look: the sprite of the same name, with no
// parts, full opacity and the default prewarm.
WorldLook LookFor(const WorldConfig& config, const std::string& pool) {
    if (auto it = config.looks.find(pool); it != config.looks.end()) return it->second;
    WorldLook look;
    look.body = pool;
    return look;
}

Engine::SpriteRenderer* AddRenderer(GameObject& object, const Engine::Sprite& sprite, int order) {
    auto* renderer = object.AddComponent<Engine::SpriteRenderer>(sprite);
    renderer->sortingOrder = order;
    return renderer;
}

GameObject* AddSprite(GameObject& parent, const std::string& spriteName, Vector2 local, int order,
                      float rotation = 0) {
    GameObject* child = Engine::CreateObject(spriteName, &parent);
    child->SetLocalPosition({local.x, local.y, 0});
    if (rotation != 0) child->SetLocalRotationZ(rotation);
    AddRenderer(*child, Engine::Sprites::Get(spriteName), order);
    return child;
}

// Parts and a window grid over a body of the given size, as children of body.
void Decorate(GameObject& body, const WorldLook& look, Vector2 size, int order, int variant) {
    if (look.windowColumns > 0 && look.windowRows > 0 && !look.windowSprite.empty()) {
        // Side and top margins; the bottom row keeps clear of the part hidden behind the road.
        const float left = -size.x / 2 + 0.3f, right = size.x / 2 - 0.3f;
        const float bottom = -size.y / 2 + 0.9f, top = size.y / 2 - 0.45f;
        // The space inside the margins is split into equal cells with a window in the middle of
        // each. A body 4 wide runs from -1.7 to 1.7; with 4 columns a cell is 3.4 / 4 = 0.85 and
        // the first window sits at -1.7 + 0.425 = -1.275.
        const float stepX = (right - left) / static_cast<float>(look.windowColumns);
        const float stepY = (top - bottom) / static_cast<float>(look.windowRows);
        const std::string lit = look.windowSprite + "Lit";
        const bool hasLit = Engine::Sprites::Has(lit);
        for (int row = 0; row < look.windowRows; ++row)
            for (int col = 0; col < look.windowColumns; ++col) {
                // A fixed pattern, not a random one, so copies of one building look the same. In
                // five neighbouring columns one window is lit: for variant 1, row 0 lights columns
                // 3 and 8, as 3 * 3 + 1 = 10 for the first, and row 1 lights column 4, as 7 + 12 +
                // 1 = 20. The variant shifts the pattern between buildings.
                const bool on = hasLit && (row * 7 + col * 3 + variant) % 5 == 0;
                AddSprite(body, on ? lit : look.windowSprite,
                          {left + stepX * (static_cast<float>(col) + 0.5f),
                           bottom + stepY * (static_cast<float>(row) + 0.5f)},
                          order);
            }
    }
    for (const WorldPart& part : look.parts) AddSprite(body, part.sprite, part.offset, order, part.rotation);
}

// A moving object drawn by its body sprite: obstacles, crows, alerts, collectables, debris, train.
void BuildBody(GameObject& root, const WorldLook& look, SortingOrderID order, int variant = 0) {
    const Engine::Sprite& body = Engine::Sprites::Get(look.body);
    auto* renderer = AddRenderer(root, body, ToInt(order));
    // Fades the body alone; windows and parts keep the alpha of their own sprites.
    renderer->color.a = look.alpha;
    root.AddComponent<SortingOrder>()->sortingID = order;
    Decorate(root, look, body.size, ToInt(order), variant);
}

Vector2 ColliderSize(const WorldLook& look) {
    // Both sides must be positive for the config's size to count. With just one given the trigger
    // comes from the body, so a sprite of 2 by 1 gets 1.8 by 0.9.
    if (look.colliderSize.x > 0 && look.colliderSize.y > 0) return look.colliderSize;
    const Engine::Sprite& body = Engine::Sprites::Get(look.body);
    return {body.size.x * kColliderInset, body.size.y * kColliderInset};
}

// Kinematic: these move by their transform, and a trigger of theirs must still meet the auto.
void AddTrigger(GameObject& root, const WorldLook& look, bool circle) {
    root.AddComponent<Engine::Rigidbody2D>()->bodyType = Engine::BodyType::Kinematic;
    const Vector2 size = ColliderSize(look);
    if (circle) {
        auto* c = root.AddComponent<Engine::CircleCollider2D>();
        // Takes the width alone: a size of 1.2 by 3 gives a radius of 0.6.
        c->radius = size.x / 2;
        c->offset = look.colliderOffset;
        c->isTrigger = true;
    } else {
        auto* b = root.AddComponent<Engine::BoxCollider2D>();
        b->size = size;
        b->offset = look.colliderOffset;
        b->isTrigger = true;
    }
}

Engine::Prefab ObstaclePrefab(const std::string& name, const WorldLook& look, LayerID layer) {
    // Captures by value because the lambda can run after the temporary look that AddPools passed
    // in is gone.
    return {name, [look, layer](GameObject& root) {
                root.SetLayer(ToInt(layer));
                BuildBody(root, look, SortingOrderID::Obstacles);
                AddTrigger(root, look, false);
                root.AddComponent<Obstacle>();
            }};
}

Engine::Prefab CrowPrefab(const WorldLook& look, float speedMultiplier) {
    return {"Crow", [look, speedMultiplier](GameObject& root) {
                // The same layer as the standing obstacles, so both the player and the horn can
                // meet a crow.
                root.SetLayer(ToInt(LayerID::Obstacle));
                BuildBody(root, look, SortingOrderID::Obstacles);
                AddTrigger(root, look, false);
                root.AddComponent<CrowObstacle>()->speedMultiplier = speedMultiplier;
            }};
}

Engine::Prefab AlertPrefab(const WorldLook& look) {
    // Gets no layer, rigid body or trigger here, so an alert is drawn without a collider of its
    // own.
    return {"Ariel", [look](GameObject& root) {
                BuildBody(root, look, SortingOrderID::Obstacles);
                root.AddComponent<ArielObstacle>();
            }};
}

Engine::Prefab CollectablePrefab(const std::string& name, const WorldLook& look,
                                 Collectables::CollectableType type, LayerID layer) {
    return {name, [look, type, layer](GameObject& root) {
                // The layer decides what can reach the object: the magnet's layer meets Coin and
                // not PowerUp, so a power-up has to be touched by the player.
                root.SetLayer(ToInt(layer));
                BuildBody(root, look, SortingOrderID::Collectables);
                AddTrigger(root, look, true);
                root.AddComponent<Collectables>()->collectableType = type;
            }};
}

Engine::Prefab PartPrefab(const std::string& name, const WorldLook& look) {
    return {name, [look](GameObject& root) {
                BuildBody(root, look, SortingOrderID::Obstacles);
                // AddTrigger is not used here because it would make the body kinematic; debris is
                // given mass and gravity instead.
                auto* body = root.AddComponent<Engine::Rigidbody2D>();
                body->mass = 1;
                body->gravityScale = 3;
                auto* box = root.AddComponent<Engine::BoxCollider2D>();
                box->size = ColliderSize(look);
                box->isTrigger = true;
                root.AddComponent<AutoParts>();
            }};
}

// A scenery piece centred on its row's y whose body stands on the row's base line: the root draws
// an invisible frame as wide as the body (the width the scenery spaces by), the body is a child.
Engine::Prefab SceneryPrefab(const std::string& name, const WorldLook& look, float rowY, float baseY,
                             SortingOrderID order, ParallaxElements::ElementSpeed speed, float ratio,
                             int variant) {
    return {name, [=](GameObject& root) {
                const Engine::Sprite& bodySprite = Engine::Sprites::Get(look.body);
                // A copy, so that making the frame invisible does not touch the sprite in the
                // library. Both the fill and the outline have to go, as either would show.
                Engine::Sprite frame = bodySprite;
                frame.name = look.body + "Frame";
                frame.color.a = 0;
                frame.outlineWidth = 0;
                // The frame reaches equally far above and below the row's y, with its lower edge
                // on the base line: y -1 and base -3.8 give 2 * 2.8 = 5.6.
                const float frameHeight = 2 * (rowY - baseY);
                // Just the drawn size is kept positive. The body below is placed from the raw
                // height, so it still stands on the base line when that lies above y.
                frame.size.y = std::max(frameHeight, 0.01f);
                AddRenderer(root, frame, ToInt(order));
                root.AddComponent<SortingOrder>()->sortingID = order;

                GameObject* body = Engine::CreateObject(look.body, &root);
                // Moves from the frame's centre down to the base line, then up by the lift and
                // half the body. With a frame of 5.6, no lift and a body 4 high that is -2.8 + 2 =
                // -0.8, so on a row at y -1 the centre is at -1.8 and the bottom at -3.8.
                body->SetLocalPosition({0, -frameHeight / 2 + look.lift + bodySprite.size.y / 2, 0});
                auto* renderer = AddRenderer(*body, bodySprite, ToInt(order));
                renderer->color.a = look.alpha;
                Decorate(*body, look, bodySprite.size, ToInt(order), variant);

                auto* element = root.AddComponent<ParallaxElements>();
                element->elementSpeed = speed;
                element->speedRatio = ratio;
            }};
}

Engine::Prefab RoadPrefab(const WorldLook& look) {
    return {"TarRoad", [look](GameObject& root) {
                BuildBody(root, look, SortingOrderID::Road);
                // The root here is the road sprite itself, without the frame that scenery uses,
                // and speedRatio keeps the component's own default.
                root.AddComponent<ParallaxElements>()->elementSpeed =
                    ParallaxElements::ElementSpeed::Building;
            }};
}

Engine::Prefab TrainPrefab(const std::string& name, const WorldLook& look) {
    // Adds no trigger and sets no layer, so the train's pieces are drawn without a collider.
    return {name, [look](GameObject& root) { BuildBody(root, look, SortingOrderID::Train); }};
}

// Copies each kind can have on screen at once, from how it is spaced, made when the scene loads so
// that steady play clones nothing. Obstacles come about a screen apart and never twice the same in
// a row (a horn-blown one lingers a second); near buildings, over 4.3 units apart across 26, cannot
// repeat next to each other; mid-ground buildings (8 apart across 28) and foreground props (10 apart
// across 32) may repeat; coins are over 1.16 units apart across the 22-unit screen.
int DefaultPrewarm(const std::string& pool) {
    // Matches at the start of the name only, which is why MidBuilding has its own test:
    // "MidBuilding3" does not start with "Building".
    auto starts = [&](const char* prefix) { return pool.rfind(prefix, 0) == 0; };
    if (pool == "Coin") return 20;
    if (pool == "TarRoad") return 3;
    if (starts("Building") || starts("MidBuilding") || starts("Foreground")) return 4;
    return 2;
}

Pool MakePool(const std::string& name, Engine::Prefab prefab) {
    Pool pool;
    pool.objectName = name;
    pool.objectToPool = std::move(prefab);
    return pool;
}

void AddPools(PoolManager& manager, const WorldConfig& config) {
    using Type = SpawnManager::ObstacleType;
    auto& pools = manager.pools;
    for (int i = 0; i < SpawnManager::kObstacleTypeCount; ++i) {
        const auto type = static_cast<Type>(i);
        const std::string name = SpawnManager::ObstacleTypeName(type);
        pools.push_back(
            MakePool(name, ObstaclePrefab(name, LookFor(config, name),
                                          IsOverhead(type) ? LayerID::LargeObstacle : LayerID::Obstacle)));
    }
    pools.push_back(MakePool("Ariel", AlertPrefab(LookFor(config, "Ariel"))));
    pools.push_back(MakePool("Crow", CrowPrefab(LookFor(config, "Crow"), config.crowSpeedMultiplier)));
    pools.push_back(MakePool("Coin", CollectablePrefab("Coin", LookFor(config, "Coin"),
                                                       Collectables::CollectableType::Coin, LayerID::Coin)));
    pools.push_back(
        MakePool("PowerUp", CollectablePrefab("PowerUp", LookFor(config, "PowerUp"),
                                              Collectables::CollectableType::PowerUp, LayerID::PowerUp)));
    for (const char* form : kTwoPieceForms)
        for (const char* piece : {"Part1", "Part2"}) {
            const std::string name = std::string(form) + piece;
            pools.push_back(MakePool(name, PartPrefab(name, LookFor(config, name))));
        }
    for (const char* form : kOnePieceForms) {
        const std::string name = std::string(form) + "Part1";
        pools.push_back(MakePool(name, PartPrefab(name, LookFor(config, name))));
    }

    using Speed = ParallaxElements::ElementSpeed;
    struct Row {
        const char* prefix;
        int count;
        float y;
        float base;
        SortingOrderID order;
        Speed speed;
        float ratio;
    };
    // The prefixes and counts are repeated in WorldPoolNames, in the same order, so a change to a
    // row has to be made there as well.
    const Row rows[] = {
        {"Building", 20, config.buildingY, config.buildingBase, SortingOrderID::Buildings, Speed::Building,
         config.buildingSpeedRatio},
        {"MidBuilding", 10, config.buildingY, config.buildingBase, SortingOrderID::MidGround,
         Speed::MidBuilding, config.midBuildingSpeedRatio},
        {"Monument", 8, config.monumentY, config.monumentBase, SortingOrderID::Monuments, Speed::Monument,
         config.monumentSpeedRatio},
        // Foreground props are placed on y −5 by the scenery.
        {"Foreground0", 7, -5.0f, config.foregroundBase, SortingOrderID::ForeGround, Speed::Building,
         config.foregroundSpeedRatio},
    };
    for (const Row& row : rows)
        for (int n = 1; n <= row.count; ++n) {
            // The 0 in "Foreground0" pads the number, giving Foreground01 to Foreground07; a count
            // above 9 would produce Foreground010.
            const std::string name = row.prefix + std::to_string(n);
            pools.push_back(MakePool(name, SceneryPrefab(name, LookFor(config, name), row.y, row.base,
                                                         row.order, row.speed, row.ratio, n)));
        }
    pools.push_back(MakePool("TarRoad", RoadPrefab(LookFor(config, "TarRoad"))));

    for (Pool& pool : pools) {
        // A count in the config wins, 0 included, and a negative one falls back to the pool's
        // kind: Coin with -1 gets 20 copies.
        const int wanted = LookFor(config, pool.objectName).prewarm;
        pool.WarmUp(static_cast<std::size_t>(wanted >= 0 ? wanted : DefaultPrewarm(pool.objectName)));
    }
}

Parallax* AddParallax(const WorldConfig& config) {
    auto* parallax = Engine::CreateObject("Parallax")->AddComponent<Parallax>();
    parallax->YPos = config.buildingY;
    parallax->monumentYPos = config.monumentY;
    parallax->minSpawnRate = config.minSpawnRate;
    parallax->maxSpawnRate = config.maxSpawnRate;
    parallax->urban = config.urban;
    parallax->roadResetBuffer = config.roadResetBuffer;
    parallax->foregroundSpawnRate = config.foregroundSpawnRate;
    parallax->roadSprites = {Engine::Sprites::Get("RoadUrban"), Engine::Sprites::Get("RoadRuralStart"),
                             Engine::Sprites::Get("RoadRural"), Engine::Sprites::Get("RoadUrbanStart")};
    const Engine::Sprite& road = Engine::Sprites::Get(LookFor(config, "TarRoad").body);
    // The road's top is the ground the auto drives on, and its segments tile end to end.
    parallax->roadHeight = config.groundY - road.size.y / 2;
    if (road.size.x > 0) parallax->roadLenght = road.size.x;
    return parallax;
}

Train* AddTrain(const WorldConfig& config) {
    auto* train = Engine::CreateObject("Train")->AddComponent<Train>();
    // The train is not pooled. It keeps two prefabs of its own, whose looks are found under
    // TrainEngine and TrainCoach although the prefabs are called Engine and Coach.
    train->engine = TrainPrefab("Engine", LookFor(config, "TrainEngine"));
    train->coach = TrainPrefab("Coach", LookFor(config, "TrainCoach"));
    train->minCoachCount = config.minCoachCount;
    train->maxCoachCount = config.maxCoachCount;
    train->spawnInterval = config.trainSpawnInterval;
    train->yPos = config.groundY + 0.8f;
    return train;
}

GameObject* AddLimit(const char* name, LayerID layer, float centreY, float height) {
    GameObject* limit = Engine::CreateObject(name);
    limit->SetLayer(ToInt(layer));
    limit->AddComponent<LayerSorting>()->layer = layer;
    limit->SetPosition({0, centreY, 0});
    // Wide enough for debris that lies on the road until it has scrolled far past the left edge.
    limit->AddComponent<Engine::BoxCollider2D>()->size = {200, height};
    return limit;
}

struct Interval {
    const char* name;
    float value;
    float fallback;
    float SpawnManager::*field;
};

}  // namespace

const std::vector<std::string>& WorldPoolNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        // 10 obstacles, 4 single pools, 11 debris pieces, 20 + 10 + 8 + 7 scenery pieces and the
        // road make 71.
        out.reserve(71);
        for (int i = 0; i < SpawnManager::kObstacleTypeCount; ++i)
            out.emplace_back(SpawnManager::ObstacleTypeName(static_cast<SpawnManager::ObstacleType>(i)));
        for (const char* n : {"Ariel", "Crow", "Coin", "PowerUp"}) out.emplace_back(n);
        for (const char* form : kTwoPieceForms) {
            out.push_back(std::string(form) + "Part1");
            out.push_back(std::string(form) + "Part2");
        }
        for (const char* form : kOnePieceForms) out.push_back(std::string(form) + "Part1");
        for (int n = 1; n <= 20; ++n) out.push_back("Building" + std::to_string(n));
        for (int n = 1; n <= 10; ++n) out.push_back("MidBuilding" + std::to_string(n));
        for (int n = 1; n <= 8; ++n) out.push_back("Monument" + std::to_string(n));
        for (int n = 1; n <= 7; ++n) out.push_back("Foreground0" + std::to_string(n));
        out.emplace_back("TarRoad");
        return out;
    }();
    return names;
}

void ApplyWorldLayerMatrix() {
    auto id = [](LayerID l) { return ToInt(l); };
    // Pairs of world layers not listed here are switched off, so coins and the ground, for one,
    // pass through each other.
    const std::pair<LayerID, LayerID> meet[] = {
        {LayerID::Player, LayerID::Ground},   {LayerID::Player, LayerID::Coin},
        {LayerID::Player, LayerID::PowerUp},  {LayerID::Player, LayerID::Obstacle},
        {LayerID::Player, LayerID::Sky},      {LayerID::Player, LayerID::LargeObstacle},
        {LayerID::CoinMagnet, LayerID::Coin}, {LayerID::Horn, LayerID::Obstacle},
    };
    // Goes through each pair of layers once, a layer with itself included. It relies on Ground and
    // LargeObstacle being the lowest and highest of the world's layers; pairs outside that span
    // are left as they are.
    for (int a = id(LayerID::Ground); a <= id(LayerID::LargeObstacle); ++a)
        for (int b = a; b <= id(LayerID::LargeObstacle); ++b) {
            bool on = false;
            for (const auto& [x, y] : meet)
                if ((id(x) == a && id(y) == b) || (id(x) == b && id(y) == a)) on = true;
            Engine::Physics2D::SetLayerCollision(a, b, on);
        }
}

WorldObjects BuildWorld(DataManager& dataManager, const WorldConfig& config) {
    WorldObjects world;
    auto fail = [&world](std::string line) {
        Engine::Debug::LogError(line);
        world.errors.push_back(std::move(line));
    };
    for (const std::string& e : config.errors) fail(e);

    ApplyWorldLayerMatrix();

    world.poolManager = Engine::CreateObject("PoolManager")->AddComponent<PoolManager>();
    AddPools(*world.poolManager, config);

    GameObject* spawnerObject = Engine::CreateObject("SpawnManager");
    world.spawner = spawnerObject->AddComponent<SpawnManager>();
    const Interval intervals[] = {
        {"obstacleSpawnInterval", config.obstacleSpawnInterval, 1.4f, &SpawnManager::obstacleSpawnInterval},
        {"alertSpawnInterval", config.alertSpawnInterval, 3.0f, &SpawnManager::alertSpawnInterval},
        {"patternSpawnInterval", config.patternSpawnInterval, 420, &SpawnManager::patternSpawnInterval},
        {"coinSpawnInterval", config.coinSpawnInterval, 60, &SpawnManager::coinSpawnInterval},
        {"powerupSpawnInterval", config.powerupSpawnInterval, 540, &SpawnManager::powerupSpawnInterval},
    };
    for (const Interval& i : intervals) {
        float value = i.value;
        // ReadWorldConfig refuses such a value in a file, but a config can also be filled in by
        // code. The test is a negation so that a NaN is caught too, which `value <= 0` would let
        // through.
        if (!(value > 0)) {
            fail("World data rejected: spawner." + std::string(i.name) + " is " + std::to_string(value) +
                 "; it must be positive, using " + std::to_string(i.fallback));
            value = i.fallback;
        }
        world.spawner->*i.field = value;
    }

    // The wave tables are copied onto this component because the data manager is given pointers to
    // them; config may be a temporary, as in the overload below, and is gone afterwards.
    world.data = spawnerObject->AddComponent<WorldData>();
    world.data->coinWaveData = config.coinWaveData;
    world.data->obstacleData = config.obstacleData;
    const std::vector<std::string> waveErrors = ValidateWaveData(config.coinWaveData, config.obstacleData);
    for (const std::string& e : waveErrors) fail("World wave data rejected: " + e);
    // One bad table rejects both: the data manager then gets two null pointers, never one table
    // without the other.
    world.waveDataAccepted = waveErrors.empty();
    dataManager.coinWaveData = world.waveDataAccepted ? &world.data->coinWaveData : nullptr;
    dataManager.obstacleData = world.waveDataAccepted ? &world.data->obstacleData : nullptr;

    world.parallax = AddParallax(config);
    world.train = AddTrain(config);
    for (const WorldCloud& c : config.clouds) {
        GameObject* cloud = Engine::CreateObject("Cloud");
        cloud->SetPosition({c.position.x, c.position.y, 0});
        AddRenderer(*cloud, Engine::Sprites::Get(c.sprite), config.cloudOrder);
        auto* component = cloud->AddComponent<Cloud>();
        component->speed = c.speed;
        world.clouds.push_back(component);
    }

    // The box is placed by its centre: -3.4 - 2 = -5.4 with a height of 4 puts its top at the
    // ground's y. The sky works the other way up: 5 + 1 = 6 with a height of 2 puts its underside
    // at 5.
    world.ground = AddLimit("Ground", LayerID::Ground, config.groundY - 2, 4);
    world.sky = AddLimit("Sky", LayerID::Sky, config.skyY + 1, 2);
    return world;
}

WorldObjects BuildWorld(DataManager& dataManager, const std::string& assetsDir) {
    // The config is loaded first, which also defines the file's sprites, so that they are there
    // when the pools ask for them.
    return BuildWorld(dataManager, LoadWorldConfig(WorldConfigPath(assetsDir)));
}

}  // namespace Calvora::Scenes
