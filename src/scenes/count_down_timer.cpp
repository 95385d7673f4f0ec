#include "scenes/count_down_timer.h"

#include <cmath>

namespace Calvora::Scenes {

void CountDownTimer::OnEnable() {
    StartCoroutine(Run());
}

Engine::Routine CountDownTimer::Run() {
    const double end = Engine::Time::GameTime() + seconds;
    while (Engine::Time::GameTime() < end - 1e-6) {
        if (label)
            label->text = std::to_string(static_cast<int>(std::ceil(end - Engine::Time::GameTime() - 1e-6)));
        co_await Engine::NextFrame{};
    }
    if (countDown) countDown->OnCountDown();
    gameObject().SetActive(false);
}

}  // namespace Calvora::Scenes
