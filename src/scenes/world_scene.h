#pragma once
// Builds the world of the game scene: every named pool with its template, the scrolling scenery,
// the spawner, the ground and sky limits, and the layer matrix of the world's layers. Called from
// inside the Game scene's build, after the run data exists.
#include <string>
#include <vector>

#include "flow/data_manager.h"
#include "platform/engine.h"
#include "scenes/world_config.h"
#include "world/parallax.h"
#include "world/pool_manager.h"
#include "world/spawn_manager.h"

namespace Calvora::Scenes {

// Keeps the scene's wave data alive for the run data, which only points at it.
class WorldData : public Engine::Component {
public:
    Trundlo::CoinWaveData coinWaveData;
    Trundlo::ObstacleData obstacleData;
};

struct WorldObjects {
    Trundlo::PoolManager* poolManager = nullptr;
    Trundlo::SpawnManager* spawner = nullptr;
    Trundlo::Parallax* parallax = nullptr;
    Trundlo::Train* train = nullptr;
    std::vector<Trundlo::Cloud*> clouds;
    Engine::GameObject* ground = nullptr;
    Engine::GameObject* sky = nullptr;
    WorldData* data = nullptr;
    // False when the wave data was refused; the run data then has none and nothing is spawned.
    bool waveDataAccepted = false;
    // Everything logged as an error while building, each naming its entry.
    std::vector<std::string> errors;
};

// The 71 pool names the game asks for, in the order the pools are kept.
const std::vector<std::string>& WorldPoolNames();

// Which of the world's layers meet, set on the engine's layer matrix.
void ApplyWorldLayerMatrix();

// Builds the world into the scene being built. Wave data outside the spawner's limits, and
// intervals that are not positive, are refused with an error line naming each bad entry.
WorldObjects BuildWorld(Trundlo::DataManager& dataManager, const WorldConfig& config);
// Reads the world data from assetsDir (the build's assets when empty), then builds.
WorldObjects BuildWorld(Trundlo::DataManager& dataManager, const std::string& assetsDir = {});

}  // namespace Calvora::Scenes
