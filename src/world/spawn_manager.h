#pragma once
// Decides what enters at the right edge during a run: coin patterns, road obstacles, the power-up
// pickup and the alerts that announce crows, in a fixed cycle restarted whenever the player becomes
// Normal and stopped when the player dies.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flow/game_state.h"
#include "platform/engine.h"
#include "world/wave_data.h"

namespace Calvora::Trundlo {

class SpawnManager : public Engine::Component {
public:
    // The names are also the obstacle pool names.
    enum class ObstacleType : std::int32_t {
        Barricade = 0,
        BrokenPipe = 1,
        Bull = 2,
        Dog = 3,
        ManHole = 4,
        Police = 5,
        TarDrum = 6,
        BannerBoard = 7,
        DirectionBoard = 8,
        ElectricBoard = 9,
    };
    static constexpr int kObstacleTypeCount = 10;
    static const char* ObstacleTypeName(ObstacleType type);

    // Settings. Seconds of game time for obstacles and alerts; speed-sum for the rest.
    float obstacleSpawnInterval = 0;
    float alertSpawnInterval = 0;
    float patternSpawnInterval = 0;
    float coinSpawnInterval = 0;
    float powerupSpawnInterval = 0;

    // State.
    bool canSpawnCoin = false;
    bool canSpawnObstcale = false;
    bool canSpawnPowerUp = false;
    bool canSpawnAlert = false;
    int patternIndex = 0;
    int coinIndex = 0;
    float lastPatternSpawnTime = 0;
    float lastCoinSpawnTime = 0;
    int totalPatternsSpawned = 0;
    int maxPatternLimit = 2;
    int obstcaleIndex = 0;
    float lastObstacleSpawnTime = 0;
    int totalObstacleSpawned = 0;
    int maxObstacleLimit = 0;
    int lastRandomNum = 0;
    float powerUpSpawnTimer = 0;
    float alertSpawnTimer = 0;
    int totalAlertSpawned = 0;
    int maxAlertLimit = 0;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    void Player_OnPlayerStateChanged(PlayerState state);
    void ResetSpawner(std::string_view type);
    void CoinSpawner(float speed);
    void ObstacleSpawner();
    void PowerUpSpawner(float speed);
    void AlertSpawner();
    int RandomNumberGenerator(int min, int max);
    Engine::Subscriptions listening_;
};

// What puts wave data outside the spawner's limits, one line per bad entry, each naming it; empty
// when the data can be used. The scene refuses data that yields any line.
std::vector<std::string> ValidateWaveData(const CoinWaveData& coins, const ObstacleData& obstacles);

}  // namespace Calvora::Trundlo
