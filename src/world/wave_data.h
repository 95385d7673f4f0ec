#pragma once
// Wave data: coin patterns and obstacle heights, scene data held by the run data.
#include <string>
#include <vector>

namespace Calvora::Trundlo {

struct CoinWavePosition {
    std::string PatternID;
    // Coin heights in hundredths of a unit measured downward; entry 0 is never spawned.
    std::vector<int> yPos;
};

struct CoinWaveData {
    std::vector<CoinWavePosition> coinWave;
};

struct ObstaclePosition {
    std::string Label;
    // Entry 1 is the world y of that obstacle type.
    std::vector<float> obstaclePosition;
};

struct ObstacleData {
    std::vector<ObstaclePosition> obstacle;
};

}  // namespace Calvora::Trundlo
