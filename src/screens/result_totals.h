#pragma once
// The result card's score and best: after a crash it shows the run's score, the best score made on
// this device, and "New best!" when the run beat it. The best is kept in the preferences.
#include "platform/engine.h"
#include "platform/ui.h"

namespace Calvora::Trundlo {

class ResultTotals : public Engine::Component {
public:
    static constexpr const char* kBestKey = "trundlo-best";

    // Settings.
    Engine::UI::Text* scoreText = nullptr;
    Engine::UI::Text* bestText = nullptr;
    Engine::GameObject* newBest = nullptr;

    void OnEnable() override;
    void OnDisable() override;

private:
    void ShowTotals();
    Engine::Subscriptions listening_;
};

}  // namespace Calvora::Trundlo
