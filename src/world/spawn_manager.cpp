/*
 * Alternates phases of coins, obstacles and extras through four canSpawn flags that Update polls.
 * Coins run for a set number of patterns, then obstacles; after those come either a power-up and
 * then coins, or, when PowerUpIndex is above 1, crow alerts and coins together. ResetSpawner
 * starts each phase, and player state changes clear or restart the cycle. Coin and power-up timers
 * sum the level speed per frame, while obstacle and alert timers compare game time.
 */
#include "world/spawn_manager.h"

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "player/player.h"
#include "world/pool_manager.h"

namespace Calvora::Trundlo {

namespace {
float Now() {
    return static_cast<float>(Engine::Time::GameTime());
}
}  // namespace

// The result doubles as the pool name in ObstacleSpawner, so each string must match a pool in the
// scene.
const char* SpawnManager::ObstacleTypeName(ObstacleType type) {
    switch (type) {
        case ObstacleType::Barricade:
            return "Barricade";
        case ObstacleType::BrokenPipe:
            return "BrokenPipe";
        case ObstacleType::Bull:
            return "Bull";
        case ObstacleType::Dog:
            return "Dog";
        case ObstacleType::ManHole:
            return "ManHole";
        case ObstacleType::Police:
            return "Police";
        case ObstacleType::TarDrum:
            return "TarDrum";
        case ObstacleType::BannerBoard:
            return "BannerBoard";
        case ObstacleType::DirectionBoard:
            return "DirectionBoard";
        case ObstacleType::ElectricBoard:
            return "ElectricBoard";
    }
    return "";
}

void SpawnManager::OnEnable() {
    listening_ += Player::OnPlayerStateChanged.Subscribe(
        [this](Player::PlayerState s) { Player_OnPlayerStateChanged(s); });
}

void SpawnManager::OnDisable() {
    listening_.Release();
}

void SpawnManager::Start() {
    totalObstacleSpawned = 0;
    totalPatternsSpawned = 0;
    obstcaleIndex = 0;
    totalAlertSpawned = 0;
}

void SpawnManager::Update() {
    // Returning here also freezes the coin and power-up timers, which advance only when their
    // spawners run.
    if (GameController::_instance && GameController::_instance->Paused()) return;
    const float speed = DataManager::Current().LevelSpeed();
    // The order matters at a handover: coins started by the obstacle spawner get their first call
    // in this same frame, while obstacles started by the coin spawner wait for the next.
    if (canSpawnObstcale) ObstacleSpawner();
    if (canSpawnCoin) CoinSpawner(speed);
    if (canSpawnPowerUp) PowerUpSpawner(speed);
    if (canSpawnAlert) AlertSpawner();
}

void SpawnManager::Player_OnPlayerStateChanged(Player::PlayerState state) {
    if (state == Player::PlayerState::Normal) {
        // Must come before the coin restart, because it clears the coin flag as well.
        ResetSpawner("Reset");
        ResetSpawner("Coin");
    } else if (state == Player::PlayerState::Dead) {
        ResetSpawner("Reset");
    }
    // Placed after the resets, which would otherwise switch the alerts off again.
    if (Player::PowerUpIndex() > 1) ResetSpawner("Alert");
}

// Starts the named phase from zero; "Reset" only clears the four flags and leaves counters and
// timers as they are. An unknown name does nothing.
void SpawnManager::ResetSpawner(std::string_view type) {
    if (type == "Coin") {
        coinIndex = 0;
        canSpawnCoin = true;
        totalPatternsSpawned = 0;
        maxPatternLimit = 3;
        lastPatternSpawnTime = 0;
    } else if (type == "Obstacle") {
        canSpawnObstcale = true;
        totalObstacleSpawned = 0;
        // The upper bound is excluded, so a phase has 4 or 5 obstacles below index 2, and 6 or 7
        // from there on.
        maxObstacleLimit =
            Player::PowerUpIndex() < 2 ? Engine::Random::Range(4, 6) : Engine::Random::Range(6, 8);
        // Counting from now puts a full interval before the first obstacle.
        lastObstacleSpawnTime = Now();
    } else if (type == "PowerUp") {
        canSpawnPowerUp = true;
        powerUpSpawnTimer = 0;
    } else if (type == "Alert") {
        canSpawnAlert = true;
        totalAlertSpawned = 0;
        maxAlertLimit = 2;
        alertSpawnTimer = Now();
    } else if (type == "Reset") {
        canSpawnCoin = false;
        canSpawnObstcale = false;
        canSpawnPowerUp = false;
        canSpawnAlert = false;
    }
}

void SpawnManager::CoinSpawner(float speed) {
    if (totalPatternsSpawned == maxPatternLimit) {
        canSpawnCoin = false;
        ResetSpawner("Obstacle");
        return;
    }
    // Two waits in a row: the pause between patterns must pass before the gap between coins starts
    // to count. Both intervals are sums of level speed, not seconds.
    lastPatternSpawnTime += speed;
    if (!(lastPatternSpawnTime > patternSpawnInterval)) return;
    lastCoinSpawnTime += speed;
    if (!(lastCoinSpawnTime > coinSpawnInterval)) return;

    // Wave data that was rejected at scene load leaves nothing to place.
    const CoinWaveData* waves = DataManager::CoinWaveData();
    if (!waves || waves->coinWave.empty()) return;
    // Brings a stale index back into range before it is used, for instance when the wave data is
    // shorter than the index expects.
    if (patternIndex < 0 || patternIndex >= static_cast<int>(waves->coinWave.size())) patternIndex = 0;
    const std::vector<int>& yPos = waves->coinWave[static_cast<std::size_t>(patternIndex)].yPos;

    // coinIndex is stepped before use, so placing begins at entry 1: five heights give coins from
    // entries 1 to 4, and the next call ends the pattern and draws another.
    if (coinIndex + 1 >= static_cast<int>(yPos.size())) {
        patternIndex = Engine::Random::Range(0, static_cast<int>(waves->coinWave.size()));
        coinIndex = 0;
        lastPatternSpawnTime = 0;
        totalPatternsSpawned += 1;
        return;
    }
    coinIndex += 1;
    // Heights are hundredths measured downward; integer division keeps whole units only.
    const int y = -(yPos[static_cast<std::size_t>(coinIndex)] / 100);
    // A stored 250 gives y = -2, and -199 gives y = 1, as the division truncates toward zero.
    PoolManager::Instantiate("Coin", {DataManager::CameraWidth(), static_cast<float>(y), 0});
    lastCoinSpawnTime = 0;
}

void SpawnManager::ObstacleSpawner() {
    if (totalObstacleSpawned == maxObstacleLimit) {
        canSpawnObstcale = false;
        // A power-up is offered only while the index is below 2; otherwise alerts and coins run
        // side by side.
        if (Player::PowerUpIndex() > 1) {
            ResetSpawner("Alert");
            ResetSpawner("Coin");
        } else {
            ResetSpawner("PowerUp");
        }
        return;
    }
    if (!(Now() > lastObstacleSpawnTime + obstacleSpawnInterval)) return;

    const int form = Player::PowerUpIndex();
    // Any index outside 1 to 8 draws nothing and keeps the previous obstacle type.
    if (form == 1 || (form >= 5 && form <= 8)) {
        obstcaleIndex = RandomNumberGenerator(0, kObstacleTypeCount);
    } else if (form >= 2 && form <= 4) {
        // Flying forms meet only the types from ManHole on.
        obstcaleIndex = RandomNumberGenerator(4, kObstacleTypeCount);
    }

    const ObstacleData* data = DataManager::ObstacleData();
    // Missing or short data skips the placement, but the count below still rises, so the phase
    // ends and the cycle goes on.
    if (data && obstcaleIndex >= 0 && obstcaleIndex < static_cast<int>(data->obstacle.size())) {
        const std::vector<float>& heights =
            data->obstacle[static_cast<std::size_t>(obstcaleIndex)].obstaclePosition;
        if (heights.size() >= 2)
            PoolManager::Instantiate(ObstacleTypeName(static_cast<ObstacleType>(obstcaleIndex)),
                                     {DataManager::CameraWidth(), heights[1], 0});
    }
    lastObstacleSpawnTime = Now();
    totalObstacleSpawned += 1;
}

void SpawnManager::PowerUpSpawner(float speed) {
    powerUpSpawnTimer += speed;
    if (!(powerUpSpawnTimer > powerupSpawnInterval)) return;
    PoolManager::Instantiate("PowerUp", {DataManager::CameraWidth(), 0, 0});
    // One power-up per phase. Coins resume whether or not the pool could serve it.
    canSpawnPowerUp = false;
    ResetSpawner("Coin");
}

void SpawnManager::AlertSpawner() {
    // The flag stays set at the limit; alerts resume only when ResetSpawner zeroes the count.
    if (totalAlertSpawned == maxAlertLimit) return;
    if (!(Now() > alertSpawnTimer + alertSpawnInterval)) return;
    // Four units inside the right edge, so the marker is in view. Its height of 0 is provisional,
    // as the marker follows the player from its first update.
    PoolManager::Instantiate("Ariel", {DataManager::CameraWidth() - 4, 0, 0});
    totalAlertSpawned += 1;
    alertSpawnTimer = Now();
}

// Draws below max and never repeats the last value, even one drawn from another range: after a 7,
// a draw from 4 up to 10 can give 4, 5, 6, 8 or 9.
int SpawnManager::RandomNumberGenerator(int min, int max) {
    // A range of one value can only repeat; drawing again would never end.
    if (max - min <= 1) return lastRandomNum = min;
    int n = Engine::Random::Range(min, max);
    while (n == lastRandomNum) n = Engine::Random::Range(min, max);
    lastRandomNum = n;
    return n;
}

// Collects each problem instead of stopping at the first, so one pass shows all that needs
// correcting. An empty result means the data passed.
std::vector<std::string> ValidateWaveData(const CoinWaveData& coins, const ObstacleData& obstacles) {
    std::vector<std::string> errors;
    if (coins.coinWave.empty()) errors.push_back("coinWave has no patterns; at least one is needed");
    for (std::size_t i = 0; i < coins.coinWave.size(); ++i) {
        const CoinWavePosition& pattern = coins.coinWave[i];
        if (pattern.yPos.empty())
            errors.push_back("coinWave[" + std::to_string(i) + "] \"" + pattern.PatternID +
                             "\" has no yPos entries; at least one is needed");
    }
    if (obstacles.obstacle.size() != static_cast<std::size_t>(SpawnManager::kObstacleTypeCount))
        errors.push_back("obstacle has " + std::to_string(obstacles.obstacle.size()) +
                         " entries; one per obstacle type (" +
                         std::to_string(SpawnManager::kObstacleTypeCount) + ") is needed");
    for (std::size_t i = 0; i < obstacles.obstacle.size(); ++i) {
        const ObstaclePosition& entry = obstacles.obstacle[i];
        // ObstacleSpawner reads the height from entry 1, so a single value is not enough.
        if (entry.obstaclePosition.size() < 2) {
            const char* type =
                i < static_cast<std::size_t>(SpawnManager::kObstacleTypeCount)
                    ? SpawnManager::ObstacleTypeName(static_cast<SpawnManager::ObstacleType>(i))
                    : "no type";
            errors.push_back("obstacle[" + std::to_string(i) + "] \"" + entry.Label + "\" (" + type +
                             ") has " + std::to_string(entry.obstaclePosition.size()) +
                             " obstaclePosition entries; at least two are needed (entry 1 is the height)");
        }
    }
    return errors;
}

}  // namespace Calvora::Trundlo
