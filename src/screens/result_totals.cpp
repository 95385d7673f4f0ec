/*
 * At game over, compares the run's score with the stored best, saves it if higher and fills the
 * card.
 */
#include "screens/result_totals.h"

#include <algorithm>
#include <string>

#include "flow/game_controller.h"
#include "platform/prefs.h"

namespace Calvora::Trundlo {

void ResultTotals::OnEnable() {
    listening_ += GameController::OnGameStateChanged.Subscribe([this](GameState state) {
        if (state == GameState::GameOver) ShowTotals();
    });
}

void ResultTotals::OnDisable() {
    listening_.Release();
}

void ResultTotals::ShowTotals() {
    const int score = GameController::Score();
    // Read before the write, as the badge needs the old value. A tie is no new best: 50 against 50
    // leaves the store alone.
    const int before = Engine::PlayerPrefs::GetInt(kBestKey, 0);
    const bool beaten = score > before;
    if (beaten) Engine::PlayerPrefs::SetInt(kBestKey, score);
    if (scoreText) scoreText->text = std::to_string(score);
    if (bestText) bestText->text = std::to_string(std::max(score, before));
    if (newBest) newBest->SetActive(beaten);
}

}  // namespace Calvora::Trundlo
