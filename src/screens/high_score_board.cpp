/*
 * Writes the run's starting distance to a text mesh once, then moves the board left at the level's
 * speed. Awake finds the text that Start fills, OnEnable subscribes to the countdown and the game
 * state, and Update does nothing until a countdown event has set gameStart. The board deactivates
 * itself at game over or once it is far enough to the left.
 */
#include "screens/high_score_board.h"

#include <cstdio>

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "world/layer_id.h"

namespace Calvora::Trundlo {

std::string HighScoreBoard::GeneralNumber(float value) {
    char buffer[32];
    // 12.0f gives "12" and 12.5f gives "12.5"; from 10000000 up the exponent form takes over, as
    // "1e+07".
    std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
    return buffer;
}

void HighScoreBoard::Awake() {
    if (textMeshRender) textMesh = textMeshRender->gameObject().GetComponent<Engine::TextMesh>();
}

void HighScoreBoard::OnEnable() {
    listening_ += CountDown::OnCountDownStateChanged.Subscribe([this](CountDownState) { gameStart = true; });
    listening_ += GameController::OnGameStateChanged.Subscribe([this](GameState state) {
        if (state == GameState::GameOver) gameObject().SetActive(false);
    });
}

void HighScoreBoard::OnDisable() {
    listening_.Release();
}

void HighScoreBoard::Start() {
    if (textMeshRender) {
        textMeshRender->sortingLayerName = "Obstacle";
        textMeshRender->sortingOrder = static_cast<int>(SortingOrderID::Obstacles);
    }
    if (textMesh) textMesh->text = " HIGH SCORE:" + GeneralNumber(DataManager::KmsTravelled());
}

void HighScoreBoard::Update() {
    if (!gameStart) return;
    Engine::Vector3 p = gameObject().Position();
    p.x -= DataManager::Current().LevelSpeed() * Engine::Time::DeltaTime();
    gameObject().SetPosition(p);
    // With a CameraWidth of 10 the board goes at x = -15 or less.
    if (p.x <= -5 - DataManager::CameraWidth()) gameObject().SetActive(false);
}

}  // namespace Calvora::Trundlo
