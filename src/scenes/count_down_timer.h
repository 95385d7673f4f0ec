#pragma once
// Plays the countdown panel: counts 3, 2, 1 on its label and ends the start countdown when done,
// then hides the panel.
#include "flow/count_down.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace Calvora::Scenes {

class CountDownTimer : public Engine::Component {
public:
    float seconds = 3;
    Trundlo::CountDown* countDown = nullptr;
    Engine::UI::Text* label = nullptr;

    void OnEnable() override;

private:
    Engine::Routine Run();
};

}  // namespace Calvora::Scenes
