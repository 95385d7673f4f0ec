#pragma once
// The panel of choices after a crash, as presentation only: it pops in and out with a bouncy scale
// and makes the two continue buttons pulse while it is up.
#include "platform/engine.h"
#include "platform/ui.h"
#include "world/singleton.h"

namespace Calvora::Trundlo {

class PreGameOverPanel : public Calvora::Utils::Singleton<PreGameOverPanel> {
public:
    // Settings.
    Engine::UI::Button* adsButton = nullptr;
    Engine::UI::Button* payZinnetsButton = nullptr;
    Engine::UI::Button* quitButton = nullptr;

    void ShowPreGameOverPanel();
    void HidePreGameOverPanel();

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    void AdsOnClick() {}
    void PayZinnetsOnClick() {}
    void QuitOnClick() {}
    void OnAuthSuccess() {}
    void TweenToggle(bool state);

    int adsListener_ = 0;
    int payListener_ = 0;
    int quitListener_ = 0;
};

}  // namespace Calvora::Trundlo
