/*
 * Ends the countdown: the run moves to InGame, which unpauses it, and then End makes DataManager
 * set its scroll speed.
 */
#include "flow/count_down.h"

#include "flow/game_controller.h"

namespace Calvora::Trundlo {

void CountDown::OnCountDown() {
    GameController::ChangeRunState(GameState::InGame);
    ChangeCountDownState(CountDownState::End);
}

void CountDown::ChangeCountDownState(CountDownState countDownState) {
    OnCountDownStateChanged.Raise(countDownState);
}

}  // namespace Calvora::Trundlo
