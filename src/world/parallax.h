#pragma once
// The city that scrolls past: pooled scenery pieces moving at a share of the level speed by depth,
// the component that places them, clouds that wrap around, a train that crosses now and then, and
// the two small components that apply draw orders and physics layers.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/render.h"
#include "world/layer_id.h"
#include "world/pooled_component.h"

namespace Calvora::Trundlo {

struct Pool;
class PoolManager;

// A pooled piece of scenery: a building, monument, foreground prop or road segment.
class ParallaxElements final : public PooledComponent {
public:
    // The divisor of the level speed; further back is slower. Building and Train share 1.
    enum class ElementSpeed : std::int32_t { Building = 1, Train = 1, MidBuilding = 2, Monument = 5 };

    // Settings.
    ElementSpeed elementSpeed = ElementSpeed::Building;
    float speedRatio = 1;

    void Awake() override;
    void Update() override;

    // The drawn width of its own sprite, which decides when the piece has left. A piece keeps its
    // look for life, so it is measured once; whoever gives it another sprite measures it again.
    float Width() const { return width_; }
    void Measure();

private:
    float width_ = 0;
};

class Parallax : public Engine::Component {
public:
    // Settings.
    float YPos = 0;
    float monumentYPos = 0;
    float minSpawnRate = 0;
    float maxSpawnRate = 0;
    // 0 urban, 1 first segment of a rural stretch, 2 rural, 3 first segment of an urban stretch.
    std::array<Engine::Sprite, 4> roadSprites;
    bool urban = true;
    float roadResetBuffer = 5;
    float roadLenght = 15.32f;
    float roadHeight = -5;
    float monumentXBuffer = 10;
    float foregroundSpawnRate = 10;

    // State.
    int minBuildingSpacing = 0;
    int minMidBuildingSpacing = 0;
    int maxMidBuildingSpacing = 0;
    float buildingSpawnRate = 0;
    float midBuildingSpawnRate = 0;
    float timeSinceLastSpawned = 0;
    float lastMidBuildingTime = 0;
    float lastForegroundSpawned = 0;
    float monumentSpawnPosition = 0;
    Engine::GameObject* previousBuilding = nullptr;
    Engine::GameObject* previousMidBuilding = nullptr;
    Engine::GameObject* previousMonument = nullptr;
    Engine::GameObject* previousForeground = nullptr;
    Engine::GameObject* previousRoad = nullptr;
    Engine::GameObject* currentRoad = nullptr;
    Engine::GameObject* nextRoad = nullptr;
    int roadCycle = 0;
    int buildingIndex = 0;
    int lastRandomNum = 0;

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void MoveBuilding(float speed);
    void MoveMidBuilding(float speed);
    void MoveForeground(float speed);
    void MoveMonument();
    void MoveRoad();
    int RandomNumberGenerator(int min, int max);

    // A kind of piece: its pool, found once before the first frame, and its name for the error a
    // missing pool logs.
    struct Kind {
        std::string name;
        Pool* pool = nullptr;
    };
    struct Placed {
        Engine::GameObject* object = nullptr;  // none when the pool could not serve it
        float width = 0;
    };
    void FindPools();
    Placed Place(const Kind& kind, Engine::Vector3 position) const;
    static const Kind& KindOf(const std::vector<Kind>& kinds, int n);
    void SetRoadSprite(Engine::GameObject& road, int look);

    std::vector<Kind> buildings_, midBuildings_, monuments_, foregrounds_;
    Kind road_;
    const PoolManager* manager_ = nullptr;  // whose pools the kinds point into
    // Widths of the previous building and foreground prop, which space the next ones.
    float previousBuildingWidth_ = 0;
    float previousForegroundWidth_ = 0;
};

// Not pooled: wraps around for ever at its own speed.
class Cloud : public Engine::Component {
public:
    // Settings: world units per second.
    float speed = 1;
    // State: measured once before the first frame.
    float spriteWidth = 0;

    void Start() override;
    void Update() override;
};

class Train : public Engine::Component {
public:
    // Settings.
    Engine::Prefab engine;
    Engine::Prefab coach;
    int minCoachCount = 1;
    int maxCoachCount = 1;
    float spawnInterval = 0;
    float coachLength = 4;
    float screenBuffer = 3;
    float yPos = -2.6f;

    // State.
    std::vector<Engine::GameObject*> train;
    float trainLength = 0;
    float lastSpawnedTime = 0;
    Engine::Vector3 startPos;

    void Start() override;
    void Update() override;

private:
    void CreateTrain();
};

// Gives the object's sprite renderer its sorting layer and draw order when created.
class SortingOrder : public Engine::Component {
public:
    std::string sortingLayer = "Default";
    SortingOrderID sortingID = SortingOrderID::Buildings;

    void Awake() override;
};

// Puts the object on its physics layer before the first frame.
class LayerSorting : public Engine::Component {
public:
    LayerID layer = LayerID::Ground;

    void Start() override;
};

}  // namespace Calvora::Trundlo
