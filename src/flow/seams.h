#pragma once
// What the game flow asks of the parts above it (the services bridge, the menu manager), one small
// interface per seam. Each provider registers its implementation while it lives (platform/seam.h);
// until then, and after, the null implementations below answer.
#include <functional>
#include <string>

#include "platform/seam.h"

namespace Calvora::Trundlo {

using GameOverCallback = std::function<void()>;

// The one way a game over leaves the flow: the run's score goes to the leaderboard when the run ends,
// and later the score text and the four choices (home, continue with Zinnets, continue after an ad,
// failed continue) go to whoever shows them. The services bridge provides it.
class GameOverFlow {
public:
    virtual ~GameOverFlow() = default;
    virtual void SetLeaderboardStats(int playerHighScore) = 0;
    virtual void StartGameOver(const std::string& score, GameOverCallback onHome,
                               GameOverCallback onContinueWithZinnets, GameOverCallback onContinueWithAds,
                               GameOverCallback onContinueFailed) = 0;
};
// No bridge: the score is kept nowhere and no choices are shown.
class NoGameOverFlow final : public GameOverFlow {
public:
    void SetLeaderboardStats(int) override {}
    void StartGameOver(const std::string&, GameOverCallback, GameOverCallback, GameOverCallback,
                       GameOverCallback) override {}
};
using GameOverFlowSeam = Engine::Seam<GameOverFlow, NoGameOverFlow>;

// Whether this load of the game scene continues a crashed run. The services bridge provides it.
class ContinuedRun {
public:
    virtual ~ContinuedRun() = default;
    virtual bool IsContinuedGame() = 0;
};
class NoContinuedRun final : public ContinuedRun {
public:
    bool IsContinuedGame() override { return false; }
};
using ContinuedRunSeam = Engine::Seam<ContinuedRun, NoContinuedRun>;

// The menu manager's pause flag, which silences touch input.
class MenuPause {
public:
    virtual ~MenuPause() = default;
    virtual bool MenuPaused() = 0;
};
class NoMenuPause final : public MenuPause {
public:
    bool MenuPaused() override { return false; }
};
using MenuPauseSeam = Engine::Seam<MenuPause, NoMenuPause>;

}  // namespace Calvora::Trundlo
