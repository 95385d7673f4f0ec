#pragma once
// The game scene's screens: HUD, pause panel, resume countdown, power-up banner, result totals, the
// countdown panel and the notification popup, all wired to a MenuManager.
#include "flow/count_down.h"
#include "flow/input_handler.h"
#include "flow/resume_count_down.h"
#include "platform/ui.h"
#include "screens/menu_manager.h"
#include "screens/notification.h"

namespace Calvora::Scenes {

struct GameHud {
    Trundlo::MenuManager* menu = nullptr;
    Trundlo::InputHandler* input = nullptr;
    Trundlo::CountDown* countDown = nullptr;
    Trundlo::ResumeCountDown* resumeCountDown = nullptr;
    Calvora::Notification* notification = nullptr;
    Engine::GameObject* resultPanel = nullptr;
};

GameHud BuildGameHud();

}  // namespace Calvora::Scenes
