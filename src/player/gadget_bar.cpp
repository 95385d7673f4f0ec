#include "player/gadget_bar.h"

#include "flow/data_manager.h"
#include "flow/game_controller.h"

namespace Calvora::Trundlo {

void GadgetBar::Awake() {
    isPaused = false;
    fillBar = gameObject().Children();
    totalBarCount = static_cast<int>(fillBar.size());
    for (Engine::GameObject* segment : fillBar) segment->SetActive(true);
}

void GadgetBar::OnEnable() {
    listening_ += GameController::OnGameStateChanged.Subscribe(
        [this](GameState state) { GameController_OnGameStateChanged(state); });
}

void GadgetBar::OnDisable() {
    listening_.Release();
}

void GadgetBar::GameController_OnGameStateChanged(GameState gameState) {
    // The resume countdown is neither state, so the bar stays paused until play really resumes.
    if (gameState == GameState::InGame)
        isPaused = false;
    else if (gameState == GameState::Paused)
        isPaused = true;
}

void GadgetBar::Reset() {
    totalBarCount = static_cast<int>(fillBar.size());
    reduceRate = 0;
    for (int i = 0; i < totalBarCount; ++i) fillBar[static_cast<std::size_t>(i)]->SetActive(true);
}

void GadgetBar::Update() {
    if (isPaused) return;
    // Per frame and proportional to the world's speed: a stopped world does not drain the bar.
    const float speed = DataManager::Current().levelSpeed;
    reduceRate += speed / 10;
    if (reduceRate <= maxReduceRate) return;
    if (totalBarCount >= 2) {
        totalBarCount -= 1;
        reduceRate = 0;
        fillBar[static_cast<std::size_t>(totalBarCount)]->SetActive(false);
    } else {
        // The last segment stays lit; the next Reset finds the bar as it was.
        gameObject().SetActive(false);
        totalBarCount = static_cast<int>(fillBar.size());
        reduceRate = 0;
    }
}

}  // namespace Calvora::Trundlo
