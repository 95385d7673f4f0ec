/*
 * Maps game and player states to their names for text output. The results are string literals, so
 * they stay valid for the whole program and must not be freed.
 */
#include "flow/game_state.h"

namespace Calvora::Trundlo {

const char* GameStateName(GameState state) {
    switch (state) {
        case GameState::StartMenu:
            return "StartMenu";
        case GameState::Start:
            return "Start";
        case GameState::CountDown:
            return "CountDown";
        case GameState::InGame:
            return "InGame";
        case GameState::Paused:
            return "Paused";
        case GameState::GameOver:
            return "GameOver";
    }
    // Reached by a number outside the enum, such as 6 cast to GameState. The switch has no default
    // case, which lets a compiler point out a new state without a name.
    return "Unknown";
}

const char* PlayerStateName(PlayerState state) {
    switch (state) {
        case PlayerState::Idle:
            return "Idle";
        case PlayerState::Normal:
            return "Normal";
        case PlayerState::Bird:
            return "Bird";
        case PlayerState::Rocket:
            return "Rocket";
        case PlayerState::Jet:
            return "Jet";
        case PlayerState::Taxi:
            return "Taxi";
        case PlayerState::ScareCrow:
            return "ScareCrow";
        case PlayerState::Magnet:
            return "Magnet";
        case PlayerState::Horn:
            return "Horn";
        case PlayerState::Dead:
            return "Dead";
    }
    // As above, this answers for numbers that match no state, such as 10, so the result is never
    // null.
    return "Unknown";
}

}  // namespace Calvora::Trundlo
