#include "scenes/count_down_timer.h"

namespace Calvora::Scenes {

void CountDownTimer::OnEnable() { StartCoroutine(Run()); }

Engine::Routine CountDownTimer::Run() {
    co_await Engine::WaitForSeconds{seconds};
    if (countDown) countDown->OnCountDown();
}

}  // namespace Calvora::Scenes
