#pragma once
// The single owner of the run's game state: every transition goes through ChangeGameState and is
// announced once on OnGameStateChanged.
#include <functional>
#include <string>

#include "flow/game_state.h"
#include "platform/engine.h"

namespace Calvora::Trundlo {

class GameController : public Engine::Component {
public:
    using GameState = Trundlo::GameState;
    using GameStateHandler = std::function<void(GameState)>;
    using ScoreHandler = std::function<void(int)>;

    // State.
    static inline GameController* _instance = nullptr;
    GameState currentGameState = GameState::StartMenu;
    int score = 0;
    // Follows the InGame and Paused transitions, but SetPaused and GameEnd change it without a
    // transition or an event.
    bool paused = false;
    std::string gameOverReason;
    bool shouldSubmitScore = false;

    // Events.
    static inline Engine::Event<GameState> OnGameStateChanged;
    static inline Engine::Event<int> OnScoreChanged;

    // The run's controller. Outside a run (between scenes, or on a screen without one) it answers
    // with a resting stand-in: at the start menu, score 0, no reason, and whatever is written to it
    // is forgotten by the next call. The static operations below read it.
    static GameController& Current();
    // Whether a game scene's controller is there, for those that act only during a run.
    static bool HasRun() { return _instance != nullptr; }

    // Operations. The static ones change nothing and announce nothing outside a run.
    void ChangeGameState(GameState gameState);
    static void ChangeRunState(GameState gameState);
    static void GameOver(const std::string& reason);
    static void PauseGame();
    static void ResumeGame();
    static GameState CurrentGameState();
    static int Score();
    static void SetScore(int value);
    static const std::string& GameOverReason();
    bool Paused() const { return paused; }
    void SetPaused(bool value) { paused = value; }
    void GameEnd();

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
};

}  // namespace Calvora::Trundlo
