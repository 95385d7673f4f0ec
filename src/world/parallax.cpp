/*
 * Scrolls the layered scenery, keeps it stocked with new pieces, and runs the clouds, the train
 * and the draw-order and physics-layer setup. ParallaxElements move themselves left and return to
 * their pool once off screen. Parallax never moves buildings or monuments: it watches the x of the
 * last piece placed in each layer and takes the next from a pool when the gap is wide enough.
 * Awake builds the name lists and Start looks up their pools, so both must run before Update. The
 * road works differently, reusing three fixed pieces in turn, and its progress flips the flag that
 * also picks the buildings.
 */
#include "world/parallax.h"

#include <cmath>
#include <typeinfo>

#include "flow/data_manager.h"
#include "world/pool_manager.h"
#include "world/sprite_size.h"

namespace Calvora::Trundlo {

namespace {

float LevelSpeed() {
    return DataManager::Current().LevelSpeed();
}

// Slot 0 stays an empty string so that a drawn number is its own index: with last 7, names[7] ends
// in "7" and the vector holds 8 entries.
std::vector<std::string> Numbered(const char* prefix, int last) {
    std::vector<std::string> names(static_cast<std::size_t>(last) + 1);
    for (int n = 1; n <= last; ++n) names[static_cast<std::size_t>(n)] = prefix + std::to_string(n);
    return names;
}

float X(const Engine::GameObject* object) {
    return object->Position().x;
}

}  // namespace

// ---- ParallaxElements ----

void ParallaxElements::Awake() {
    Measure();
}

void ParallaxElements::Measure() {
    width_ = SpriteWidth(gameObject());
}

void ParallaxElements::Update() {
    const DataManager& run = DataManager::Current();
    Engine::Vector3 p = gameObject().Position();
    // elementSpeed is a divisor, so a larger value means a slower, more distant layer, and it must
    // not be zero. With speedRatio 1, level speed 8 and elementSpeed 4, the piece moves 2 units a
    // second.
    p.x -= speedRatio * (run.LevelSpeed() * Engine::Time::DeltaTime() / static_cast<float>(elementSpeed));
    gameObject().SetPosition(p);
    // A full width past the left margin; short of the margin itself no width can make it so.
    const float margin = -run.cameraWidth;
    if (p.x > margin) return;
    if (p.x <= -width_ + margin) PoolDestroy();
}

// ---- Parallax ----

void Parallax::Awake() {
    auto numbered = [](const char* prefix, int last) {
        std::vector<Kind> kinds;
        for (std::string& name : Numbered(prefix, last)) kinds.push_back({std::move(name)});
        return kinds;
    };
    buildings_ = numbered("Building", 20);
    midBuildings_ = numbered("MidBuilding", 10);
    monuments_ = numbered("Monument", 8);
    foregrounds_ = numbered("Foreground0", 7);
    road_ = {"TarRoad"};
}

// A number outside the list yields a shared empty kind with no pool instead of reading past the
// end.
const Parallax::Kind& Parallax::KindOf(const std::vector<Kind>& kinds, int n) {
    static const Kind none;
    return n >= 0 && n < static_cast<int>(kinds.size()) ? kinds[static_cast<std::size_t>(n)] : none;
}

// The result carries the width along with the object because the spacing tests need it later. When
// nothing could be placed the object is null, which callers read as "no previous piece".
Parallax::Placed Parallax::Place(const Kind& kind, Engine::Vector3 position) const {
    // Without its pool (or once another manager took over) the manager is asked by name, and logs.
    IPoolable* piece = kind.pool && PoolManager::_instance == manager_
                           ? kind.pool->Instantiate(position, Quaternion::Identity())
                           : PoolManager::Instantiate(kind.name, position);
    if (!piece) return {};
    Engine::GameObject* object = piece->GetSceneObject();
    // The class is final, so a type check settles what a dynamic_cast would search for.
    const auto* element =
        typeid(*piece) == typeid(ParallaxElements) ? static_cast<const ParallaxElements*>(piece) : nullptr;
    return {object, element ? element->Width() : SpriteWidth(*object)};
}

// Remembers which manager the pools came from, so Place can tell when these pointers no longer
// belong to the current one.
void Parallax::FindPools() {
    PoolManager* manager = PoolManager::_instance;
    manager_ = manager;
    if (!manager) return;
    for (auto* kinds : {&buildings_, &midBuildings_, &monuments_, &foregrounds_})
        for (Kind& kind : *kinds) kind.pool = manager->Find(kind.name);
    road_.pool = manager->Find(road_.name);
}

void Parallax::Start() {
    FindPools();
    const float cameraWidth = DataManager::CameraWidth();
    minBuildingSpacing = static_cast<int>(cameraWidth);
    minMidBuildingSpacing = minBuildingSpacing;
    maxMidBuildingSpacing = minBuildingSpacing + 3;

    // Range leaves out its upper bound, so the opening monument is one of the first four, while
    // later ones come from all eight.
    const Placed monument = Place(KindOf(monuments_, Engine::Random::Range(1, 5)), {0, monumentYPos, 0});
    previousMonument = monument.object;
    if (previousMonument) monumentSpawnPosition = monument.width + monumentXBuffer;

    Place(KindOf(buildings_, RandomNumberGenerator(2, 4)), {2 - cameraWidth, YPos, 0});
    const Placed building = Place(KindOf(buildings_, RandomNumberGenerator(6, 8)), {2, YPos, 0});
    previousBuilding = building.object;
    previousBuildingWidth_ = building.width;
    // Zero lets the next building depend on the gap alone; later buildings also wait for a random
    // amount.
    buildingSpawnRate = 0;

    Place(KindOf(midBuildings_, Engine::Random::Range(1, 11)), {-6, YPos, 0});
    previousMidBuilding = Place(KindOf(midBuildings_, Engine::Random::Range(1, 11)), {1, YPos, 0}).object;
    midBuildingSpawnRate = Engine::Random::Range(minSpawnRate, maxSpawnRate);

    const Placed foreground =
        Place(KindOf(foregrounds_, Engine::Random::Range(1, 8)), {cameraWidth + 20, -5, 0});
    previousForeground = foreground.object;
    previousForegroundWidth_ = foreground.width;

    previousRoad = Place(road_, {-roadLenght, roadHeight, 0}).object;
    currentRoad = Place(road_, {0, roadHeight, 0}).object;
    nextRoad = Place(road_, {roadLenght, roadHeight, 0}).object;
}

void Parallax::Update() {
    const float speed = LevelSpeed();
    MoveBuilding(speed);
    MoveMidBuilding(speed);
    MoveForeground(speed);
    MoveMonument();
    MoveRoad();
}

void Parallax::MoveBuilding(float speed) {
    // The counter sums level speed rather than seconds, so it fills sooner when the game runs
    // faster. It keeps growing while the gap is too small and restarts only after a placement.
    timeSinceLastSpawned += 0.5f * speed;
    if (!(buildingSpawnRate <= timeSinceLastSpawned)) return;
    // The extra 3 leaves space after the previous building. With a camera width of 9 and a
    // building 4 wide, the next one waits until x is below 2.
    if (previousBuilding && !(X(previousBuilding) < DataManager::CameraWidth() - previousBuildingWidth_ - 3))
        return;
    buildingSpawnRate = Engine::Random::Range(minSpawnRate, maxSpawnRate);
    buildingIndex = urban ? RandomNumberGenerator(1, 15) : RandomNumberGenerator(15, 21);
    const Placed building =
        Place(KindOf(buildings_, buildingIndex), {static_cast<float>(minBuildingSpacing), YPos, 0});
    previousBuilding = building.object;
    previousBuildingWidth_ = building.width;
    timeSinceLastSpawned = 0;
}

void Parallax::MoveMidBuilding(float speed) {
    lastMidBuildingTime += speed;
    if (!(midBuildingSpawnRate <= lastMidBuildingTime &&
          (!previousMidBuilding || X(previousMidBuilding) < 3)))
        return;
    midBuildingSpawnRate = Engine::Random::Range(minSpawnRate, maxSpawnRate);
    const int n = Engine::Random::Range(1, 11);
    const float x = static_cast<float>(Engine::Random::Range(minMidBuildingSpacing, maxMidBuildingSpacing));
    previousMidBuilding = Place(KindOf(midBuildings_, n), {x, YPos, 0}).object;
    lastMidBuildingTime = 0;
}

void Parallax::MoveForeground(float speed) {
    lastForegroundSpawned += speed;
    if (!(foregroundSpawnRate <= lastForegroundSpawned)) return;
    const float cameraWidth = DataManager::CameraWidth();
    if (previousForeground && !(X(previousForeground) < cameraWidth - previousForegroundWidth_)) return;
    const Placed foreground =
        Place(KindOf(foregrounds_, Engine::Random::Range(1, 8)), {cameraWidth + 10, -5, 0});
    previousForeground = foreground.object;
    previousForegroundWidth_ = foreground.width;
    lastForegroundSpawned = 0;
}

void Parallax::MoveMonument() {
    // Monuments have no counter; distance alone decides. A width of 6 and a buffer of 4 give 10,
    // so the next appears once the last is left of -5.
    if (previousMonument && !(X(previousMonument) < -0.5f * monumentSpawnPosition)) return;
    const Placed monument =
        Place(KindOf(monuments_, Engine::Random::Range(1, 9)), {DataManager::CameraWidth(), monumentYPos, 0});
    previousMonument = monument.object;
    if (previousMonument) monumentSpawnPosition = monument.width + monumentXBuffer;
}

void Parallax::SetRoadSprite(Engine::GameObject& road, int look) {
    if (auto* renderer = road.GetComponent<Engine::SpriteRenderer>())
        renderer->sprite = roadSprites[static_cast<std::size_t>(look)];
    // The new sprite may differ in width, and the element's off-screen test uses the stored width,
    // so it is measured again.
    if (auto* element = road.GetComponent<ParallaxElements>()) element->Measure();
}

// The three pointers keep their names while the pieces leapfrog: the leftmost goes to the right of
// the rightmost, in the order previous, current, next. One piece at most moves per call.
void Parallax::MoveRoad() {
    if (!previousRoad || !currentRoad || !nextRoad) return;
    const float limit = -DataManager::CameraWidth() - roadResetBuffer;
    if (X(previousRoad) < limit) {
        // A roadCycle of 0 marks the first piece after a flip, which gets a transition look: 3
        // when entering the urban stretch, 1 when leaving it. Other pieces use 0 or 2.
        const int look = roadCycle != 0 ? (urban ? 0 : 2) : (urban ? 3 : 1);
        SetRoadSprite(*previousRoad, look);
        previousRoad->SetPosition({X(nextRoad) + roadLenght, roadHeight, 0});
    } else if (X(currentRoad) < limit) {
        SetRoadSprite(*currentRoad, urban ? 0 : 2);
        currentRoad->SetPosition({X(previousRoad) + roadLenght, roadHeight, 0});
    } else if (X(nextRoad) < limit) {
        SetRoadSprite(*nextRoad, urban ? 0 : 2);
        nextRoad->SetPosition({X(currentRoad) + roadLenght, roadHeight, 0});
        roadCycle += 1;
        // One cycle is three pieces, so a stretch lasts nine pieces, the transition piece
        // included. This piece already has the old look; the flip shows from the next previousRoad
        // on.
        if (roadCycle == 3) {
            roadCycle = 0;
            urban = !urban;
        }
    }
}

// Draws from min up to but not including max, never repeating the last result. That memory is
// shared by all callers: after a 7, the range 6 to 8 can only give 6.
int Parallax::RandomNumberGenerator(int min, int max) {
    // A range of one value can only repeat; drawing again would never end.
    if (max - min <= 1) return lastRandomNum = min;
    int n = Engine::Random::Range(min, max);
    while (n == lastRandomNum) n = Engine::Random::Range(min, max);
    lastRandomNum = n;
    return n;
}

// ---- Cloud ----

void Cloud::Start() {
    spriteWidth = SpriteWidth(gameObject());
}

void Cloud::Update() {
    Engine::Vector3 p = gameObject().Position();
    p.x -= speed * Engine::Time::DeltaTime();
    const float cameraWidth = DataManager::CameraWidth();
    // Wraps by half a width beyond either edge so the jump happens out of sight. With a camera
    // width of 9 and a cloud 4 wide, it leaves at -11 and returns at 11.
    if (p.x <= -0.5f * spriteWidth - cameraWidth) p = {cameraWidth + 0.5f * spriteWidth, p.y, 0};
    gameObject().SetPosition(p);
}

// ---- Train ----

void Train::Start() {
    const int count = Engine::Random::Range(minCoachCount, maxCoachCount);
    // At least one slot is kept, so the engine is there even if the drawn count is zero or
    // negative.
    train.assign(static_cast<std::size_t>(count < 1 ? 1 : count), nullptr);
    CreateTrain();
    gameObject().SetPosition({DataManager::CameraWidth() + screenBuffer, yPos, 0});
    // Read after the move, because every later run starts again from this point.
    startPos = gameObject().Position();
}

// Builds the engine first and then each coach from the position of the one before it, so the order
// matters. The first coach sits 4.87 behind the engine, the rest 4.5 apart.
void Train::CreateTrain() {
    const Engine::Vector3 origin = gameObject().Position();
    for (std::size_t i = 0; i < train.size(); ++i) {
        Engine::Vector3 at = origin;
        if (i > 0) {
            const Engine::Vector3 before = train[i - 1]->Position();
            at = {before.x + (i == 1 ? 4.87f : 4.5f), before.y, 0};
        }
        train[i] = Engine::Instantiate(i == 0 ? engine : coach, at);
        train[i]->SetParent(&gameObject(), true);
    }
    // This is how far left of zero the train must go before it resets. A buffer of 5, a camera
    // width of 9 and six vehicles of length 4 give 38.
    trainLength =
        screenBuffer + (DataManager::CameraWidth() + coachLength * static_cast<float>(train.size()));
}

void Train::Update() {
    const float speed = DataManager::Current().LevelSpeed();
    lastSpawnedTime += speed;
    // The train stands still off screen until the counter passes the interval, then runs at twice
    // the level speed. The counter is cleared only on the return to the start, which begins the
    // next wait.
    if (!(lastSpawnedTime > spawnInterval)) return;
    Engine::Vector3 p = gameObject().Position();
    if (p.x >= -trainLength) {
        p.x -= speed * Engine::Time::DeltaTime() * 2;
        gameObject().SetPosition(p);
    } else {
        gameObject().SetPosition(startPos);
        lastSpawnedTime = 0;
    }
}

// ---- SortingOrder, LayerSorting ----

void SortingOrder::Awake() {
    if (auto* renderer = gameObject().GetComponent<Engine::SpriteRenderer>()) {
        renderer->sortingLayerName = sortingLayer;
        renderer->sortingOrder = ToInt(sortingID);
    }
}

void LayerSorting::Start() {
    gameObject().SetLayer(ToInt(layer));
}

}  // namespace Calvora::Trundlo
