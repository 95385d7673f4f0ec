/*
 * Counts whole seconds down on the label with a tick at each change, then ends the start countdown
 * and hides its own object; enabling it again starts a new count.
 */
#include "scenes/count_down_timer.h"

#include <cmath>

#include "platform/audio.h"

namespace Calvora::Scenes {

void CountDownTimer::OnEnable() {
    StartCoroutine(Run());
}

Engine::Routine CountDownTimer::Run() {
    const double end = Engine::Time::GameTime() + seconds;
    int shown = 0;
    while (Engine::Time::GameTime() < end - 1e-6) {
        // Rounds up, so 2.5 seconds left shows 3. The small margin keeps a rounding error just
        // above 3 from showing 4.
        const int digit = static_cast<int>(std::ceil(end - Engine::Time::GameTime() - 1e-6));
        if (digit != shown) {
            shown = digit;
            if (label) label->text = std::to_string(digit);
            Engine::Audio::Play("CountDownTick");
        }
        co_await Engine::NextFrame{};
    }
    Engine::Audio::Play("CountDownGo");
    if (countDown) countDown->OnCountDown();
    gameObject().SetActive(false);
}

}  // namespace Calvora::Scenes
