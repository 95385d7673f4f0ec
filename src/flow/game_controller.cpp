/*
 * Carries out game state transitions and holds the score. The static operations work on _instance,
 * so they need a controller whose Awake has run. ResumeGame leads to CountDown rather than
 * straight to InGame, which CountDown asks for when it ends.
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
    if (_instance == this) _instance = nullptr;
}

void GameController::ChangeGameState(GameState gameState) {
    // A repeated request stops here, so listeners aren't told twice and the score isn't sent
    // twice.
    if (gameState == currentGameState) return;
    // Stored before the event, so a handler that asks for CurrentGameState gets the new state.
    currentGameState = gameState;
    OnGameStateChanged.Raise(gameState);
    switch (gameState) {
        case GameState::InGame:
            paused = false;
            Engine::Time::SetTimeScale(1);
            break;
        case GameState::Paused:
            paused = true;
            // The CountDown case doesn't restore the scale, so this method leaves it at 0 until
            // InGame.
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

void GameController::GameOver(const std::string& reason) {
    // The flag and the reason are set first, so GameOver listeners can already read them.
    _instance->shouldSubmitScore = true;
    _instance->gameOverReason = reason;
    _instance->ChangeGameState(GameState::GameOver);
}

void GameController::PauseGame() {
    _instance->ChangeGameState(GameState::Paused);
}

void GameController::ResumeGame() {
    _instance->ChangeGameState(GameState::CountDown);
}

GameState GameController::CurrentGameState() {
    return _instance->currentGameState;
}

int GameController::Score() {
    return _instance->score;
}

void GameController::SetScore(int value) {
    _instance->score = value;
    OnScoreChanged.Raise(_instance->score);
}

const std::string& GameController::GameOverReason() {
    return _instance->gameOverReason;
}

void GameController::GameEnd() {
    paused = false;
}

}  // namespace Calvora::Trundlo
