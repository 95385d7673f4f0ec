#pragma once
// The states a run and the auto go through. They sit here, below every component that listens for
// them, so a listener needs only the numbers and not the component that announces them.
#include <cstdint>

namespace Calvora::Trundlo {

// The numbers are fixed: every listener compares against them.
enum class GameState : std::int32_t {
    StartMenu = 0,
    Start = 1,
    CountDown = 2,
    InGame = 3,
    Paused = 4,
    GameOver = 5
};

// The auto's forms, announced by the player. The numbers are fixed: listeners compare against
// them. 2 to 8 are the power-up forms; Dead is only ever announced, never stored.
enum class PlayerState : std::int32_t {
    Idle = 0,
    Normal = 1,
    Bird = 2,
    Rocket = 3,
    Jet = 4,
    Taxi = 5,
    ScareCrow = 6,
    Magnet = 7,
    Horn = 8,
    Dead = 9,
};

const char* GameStateName(GameState state);
const char* PlayerStateName(PlayerState state);

}  // namespace Calvora::Trundlo
