#pragma once
// Calls from the game flow into parts that sit above it (the services bridge, the menu manager).
// Each of those installs its own answer when it is created; until then the defaults below hold.
#include <functional>
#include <string>

namespace Calvora::Trundlo::Hooks {

// Hands the run's score to the leaderboard at game over.
inline std::function<void(int playerHighScore)> SetLeaderboardStats;
// True when this load of the game scene continues a crashed run.
inline std::function<bool()> IsContinuedGame;
// The menu manager's pause flag, which silences touch input.
inline std::function<bool()> MenuPaused;

// Hands the score text and the four game-over callbacks (home, continue with Zinnets, continue
// after an ad, failed continue) to the services bridge, which shows the choices.
using GameOverCallback = std::function<void()>;
inline std::function<void(const std::string& score, GameOverCallback onHome,
                          GameOverCallback onContinueWithZinnets, GameOverCallback onContinueWithAds,
                          GameOverCallback onContinueFailed)>
    StartGameOver;

inline void CallSetLeaderboardStats(int score) {
    if (SetLeaderboardStats) SetLeaderboardStats(score);
}
inline bool CallIsContinuedGame() {
    return IsContinuedGame && IsContinuedGame();
}
inline bool CallMenuPaused() {
    return MenuPaused && MenuPaused();
}

}  // namespace Calvora::Trundlo::Hooks
