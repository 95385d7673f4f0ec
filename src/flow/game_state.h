#pragma once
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

const char* GameStateName(GameState state);

}  // namespace Calvora::Trundlo
