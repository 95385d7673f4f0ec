#pragma once
// The segmented timer bar of the gadget forms. It drains with the world's speed and deactivates
// its own object when empty, which is what ends the form.
#include <vector>

#include "flow/game_state.h"
#include "platform/engine.h"

namespace Calvora::Trundlo {

class GadgetBar : public Engine::Component {
public:
    // Settings.
    // Drain at which one segment goes out.
    float maxReduceRate = 30;

    // State.
    // The segments: the direct children, in child order.
    std::vector<Engine::GameObject*> fillBar;
    int totalBarCount = 0;
    float reduceRate = 0;
    bool isPaused = false;

    // Operations.
    // Refill: every segment lit, no drain accumulated.
    void Reset();
    int TotalBarCount() const { return totalBarCount; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void GameController_OnGameStateChanged(GameState gameState);
    Engine::Subscriptions listening_;
};

}  // namespace Calvora::Trundlo
