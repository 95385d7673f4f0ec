#pragma once
// The fixed numbers the whole world shares: physics layers that contact handlers test, and draw
// orders (higher is drawn in front).
#include <cstdint>

namespace Calvora::Trundlo {

enum class LayerID : std::int32_t {
    Ground = 9,
    Player = 10,
    Coin = 11,
    PowerUp = 12,
    Obstacle = 13,
    CoinMagnet = 14,
    Horn = 15,
    Sky = 16,
    LargeObstacle = 17,
};

enum class SortingOrderID : std::int32_t {
    Monuments = 10,
    MidGround = 11,
    Train = 12,
    Buildings = 13,
    Road = 14,
    Obstacles = 15,
    Player = 16,
    Collectables = 17,
    ForeGround = 18,
};

// Contact handlers compare against the engine's plain layer numbers.
constexpr int ToInt(LayerID layer) {
    return static_cast<int>(layer);
}
constexpr int ToInt(SortingOrderID order) {
    return static_cast<int>(order);
}

}  // namespace Calvora::Trundlo
