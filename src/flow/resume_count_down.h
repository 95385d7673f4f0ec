#pragma once
// The resume countdown after a pause. It counts frames, not time: the time scale stays 0 until it
// requests InGame at its end.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui_image.h"

namespace Calvora::Trundlo {

class ResumeCountDown : public Engine::Component {
public:
    // Settings.
    std::vector<std::string> sprites;
    Engine::UI::Image* image = nullptr;
    float maxCountDownTimer = 10000;
    // State.
    int spriteIndex = 0;
    float countDownTimer = 0;

    void OnResumeCountDown();

    void OnEnable() override;
    void Update() override;

private:
    void Show(int index);
};

}  // namespace Calvora::Trundlo
