#pragma once
// The world's tunables, wave data and template looks, read from assets/world.json. A setting of the
// wrong kind or out of range refuses the file; a bad entry of a list or table (a coin pattern, an
// obstacle height, a cloud, a template or one of its parts) is dropped with a problem naming it, and
// the built-in value stands in. A wave table left with no usable entry is the built-in one.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/math.h"
#include "world/wave_data.h"

namespace Engine::Json {
class Document;
}

namespace Calvora::Scenes {

// A sprite drawn as a child of a template, placed relative to the body's centre.
struct WorldPart {
    std::string sprite;
    Engine::Vector2 offset;
    float rotation = 0;  // degrees
};

// How a template looks: its body sprite (which gives the object its size) and decorations.
struct WorldLook {
    std::string body;
    // Scenery: how far the body's bottom sits above the piece's base line.
    float lift = 0;
    std::vector<WorldPart> parts;
    // A grid of window sprites spread over the body.
    std::string windowSprite;
    int windowColumns = 0;
    int windowRows = 0;
    // Trigger outline; zero size means a little inside the body.
    Engine::Vector2 colliderSize;
    Engine::Vector2 colliderOffset;
    // Starting opacity of the body.
    float alpha = 1;
    // Copies made when the scene loads; negative leaves the count of the pool's kind.
    int prewarm = -1;
};

struct WorldCloud {
    std::string sprite = "Cloud1";
    Engine::Vector2 position;
    float speed = 0.5f;
};

struct WorldConfig {
    // Physics frame of the road: the top of the ground the auto drives on, the underside of the sky.
    float groundY = -3.4f;
    float skyY = 5.0f;
    // Behind everything, where nothing is drawn.
    Engine::Color skyColor{0.53f, 0.81f, 0.92f, 1};

    // Spawner: seconds of game time for obstacles and alerts, speed-sum for the rest.
    float obstacleSpawnInterval = 1.4f;
    float alertSpawnInterval = 3.0f;
    float patternSpawnInterval = 420;
    float coinSpawnInterval = 60;
    float powerupSpawnInterval = 540;
    float crowSpeedMultiplier = 1.2f;

    // Scenery. Pieces are centred on their row's y; the base lines are where their bodies stand.
    float buildingY = -1.0f;
    float buildingBase = -3.8f;
    float monumentY = -0.4f;
    float monumentBase = -3.6f;
    float foregroundBase = -5.3f;
    float minSpawnRate = 40;
    float maxSpawnRate = 180;
    float foregroundSpawnRate = 120;
    bool urban = true;
    float roadResetBuffer = 9;
    float buildingSpeedRatio = 0.8f;
    float midBuildingSpeedRatio = 1.0f;
    float monumentSpeedRatio = 1.0f;
    float foregroundSpeedRatio = 1.25f;
    int cloudOrder = 5;

    int minCoachCount = 3;
    int maxCoachCount = 6;
    float trainSpawnInterval = 6000;

    std::vector<WorldCloud> clouds = {{"Cloud1", {-7, 3.6f}, 0.4f}, {"Cloud2", {2, 4.2f}, 0.6f}};

    Trundlo::CoinWaveData coinWaveData;
    Trundlo::ObstacleData obstacleData;

    // Looks by pool name (and "TrainEngine", "TrainCoach"); a pool without one draws its own-named
    // sprite.
    std::map<std::string, WorldLook> looks;

    // Problems met while reading, each naming the file, the path inside it and what was expected;
    // the scene logs them.
    std::vector<std::string> errors;
    // A problem among them keeps the game from starting.
    bool refused = false;
};

// The built-in values, wave data included.
WorldConfig DefaultWorldConfig();
// The file's values over the built-in ones; its "sprites" go into the sprite library. A file that
// cannot be read or is not a JSON object is refused.
WorldConfig ReadWorldConfig(Engine::Json::Document& file);
WorldConfig LoadWorldConfig(const std::filesystem::path& file);
// Reads a document's text the same way, as "world.json" (for tests and tools).
WorldConfig ParseWorldConfig(const std::string& text);
std::filesystem::path WorldConfigPath(const std::string& assetsDir);

}  // namespace Calvora::Scenes
