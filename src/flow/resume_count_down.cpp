/*
 * Steps through the countdown pictures by counting updates, then requests InGame and switches its
 * own object off; enabling it again restarts from the first picture.
 */
#include "flow/resume_count_down.h"

#include "flow/game_controller.h"
#include "platform/audio.h"

namespace Calvora::Trundlo {

void ResumeCountDown::OnResumeCountDown() {
    GameController::ChangeRunState(GameState::InGame);
}

void ResumeCountDown::OnEnable() {
    spriteIndex = 0;
    countDownTimer = 0;
    Show(0);
}

void ResumeCountDown::Update() {
    // Adds 4 per update whatever the frame time: a limit of 100 is passed on the 26th update.
    countDownTimer += 4;
    // Tested before the timer, so reaching index 3 in one update ends the countdown in the next.
    if (spriteIndex > 2) {
        OnResumeCountDown();
        gameObject().SetActive(false);
        return;
    }
    if (countDownTimer > maxCountDownTimer) {
        spriteIndex += 1;
        countDownTimer = 0;
        Show(spriteIndex);
    }
}

void ResumeCountDown::Show(int index) {
    // An index past the list keeps the previous picture, though a sound still plays.
    if (image && index >= 0 && static_cast<std::size_t>(index) < sprites.size())
        image->sprite = sprites[index];
    // The digits tick; the last picture is the go.
    Engine::Audio::Play(index + 1 < static_cast<int>(sprites.size()) ? "CountDownTick" : "CountDownGo");
}

}  // namespace Calvora::Trundlo
