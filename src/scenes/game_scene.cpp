#include "scenes/game_scene.h"

#include "flow/count_down.h"
#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "flow/input_handler.h"
#include "flow/resume_count_down.h"
#include "platform/engine.h"
#include "platform/ui_image.h"
#include "scenes/count_down_timer.h"

namespace Calvora::Scenes {

namespace {
using namespace Calvora::Trundlo;

void BuildGame() {
    Engine::GameObject* cameraObject = Engine::CreateObject("Main Camera");
    auto* camera = cameraObject->AddComponent<Engine::Camera>();
    camera->orthographicSize = 5;
    camera->aspect = 16.0f / 9.0f;

    Engine::GameObject* core = Engine::CreateObject("GameCore");
    core->AddComponent<GameController>();
    core->AddComponent<DataManager>();

    Engine::GameObject* panel = Engine::CreateObject("CountDownPanel");
    auto* countDown = panel->AddComponent<CountDown>();
    panel->AddComponent<CountDownTimer>()->countDown = countDown;

    Engine::GameObject* resume = Engine::CreateObject("ResumeCountDown");
    auto* image = resume->AddComponent<Engine::UI::Image>();
    auto* resumeCountDown = resume->AddComponent<ResumeCountDown>();
    resumeCountDown->sprites = {"CountThree", "CountTwo", "CountOne", "CountGo"};
    resumeCountDown->image = image;
    resume->SetActive(false);

    Engine::CreateObject("InputArea")->AddComponent<InputHandler>();
}
}  // namespace

void RegisterScenes(const SceneOptions&) { Engine::SceneManager::Register("Game", BuildGame); }

}  // namespace Calvora::Scenes
