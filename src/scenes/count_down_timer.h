#pragma once
// Stands in for the countdown panel's animation: it ends the start countdown a fixed time after the
// panel appears.
#include "flow/count_down.h"
#include "platform/engine.h"

namespace Calvora::Scenes {

class CountDownTimer : public Engine::Component {
public:
    float seconds = 3;
    Trundlo::CountDown* countDown = nullptr;

    void OnEnable() override;

private:
    Engine::Routine Run();
};

}  // namespace Calvora::Scenes
