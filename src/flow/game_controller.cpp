/*
 * Holds the run's state and score and announces both to listeners. The static operations reach the
 * scene's controller through _instance, and requests to pause, resume or end the run go on to
 * ChangeGameState, which raises the event first and then sets the time scale or hands over the
 * score.
 */
#include "flow/game_controller.h"

#include "flow/seams.h"

namespace Calvora::Trundlo {

void GameController::Awake() {
    _instance = this;
}

void GameController::OnEnable() {
    Engine::Application::SetTargetFrameRate(60);
}

void GameController::OnDestroy() {
    // Another controller's Awake may already have replaced this one, and its registration must
    // survive.
    if (_instance == this) _instance = nullptr;
}

void GameController::ChangeGameState(GameState gameState) {
    if (gameState == currentGameState) return;
    currentGameState = gameState;
    // Handlers run before the switch: at game over DataManager sets the final score here, which
    // SetLeaderboardStats then receives.
    OnGameStateChanged.Raise(gameState);
    switch (gameState) {
        case GameState::InGame:
            paused = false;
            Engine::Time::SetTimeScale(1);
            break;
        case GameState::Paused:
            paused = true;
            Engine::Time::SetTimeScale(0);
            break;
        case GameState::GameOver:
            GameOverFlowSeam::Current().SetLeaderboardStats(score);
            break;
        case GameState::StartMenu:
        case GameState::Start:
        case GameState::CountDown:
            break;
    }
}

GameController& GameController::Current() {
    if (_instance) return *_instance;
    // Never attached to an object; reset on every call so no write outlives it.
    static GameController resting;
    resting.currentGameState = GameState::StartMenu;
    resting.score = 0;
    resting.paused = false;
    resting.gameOverReason.clear();
    resting.shouldSubmitScore = false;
    return resting;
}

void GameController::GameOver(const std::string& reason) {
    if (!_instance) return;
    // Reason and flag are stored first so that game-over handlers can read them.
    _instance->shouldSubmitScore = true;
    _instance->gameOverReason = reason;
    _instance->ChangeGameState(GameState::GameOver);
}

void GameController::ChangeRunState(GameState gameState) {
    if (_instance) _instance->ChangeGameState(gameState);
}

void GameController::PauseGame() {
    if (_instance) _instance->ChangeGameState(GameState::Paused);
}

void GameController::ResumeGame() {
    // CountDown leaves the paused flag and the zero time scale as they are; entering InGame lifts
    // both.
    if (_instance) _instance->ChangeGameState(GameState::CountDown);
}

GameState GameController::CurrentGameState() {
    return Current().currentGameState;
}

int GameController::Score() {
    return Current().score;
}

void GameController::SetScore(int value) {
    if (!_instance) return;
    _instance->score = value;
    // Raised even for an unchanged value, so listeners hear it on each unpaused DataManager
    // update.
    OnScoreChanged.Raise(_instance->score);
}

const std::string& GameController::GameOverReason() {
    return Current().gameOverReason;
}

void GameController::GameEnd() {
    paused = false;
}

}  // namespace Calvora::Trundlo
