#pragma once
// Two moments the HUD marks: a power-up pickup flashes the screen white for an instant, and each
// step up of the road's speed shows "Faster!". Both animate by hand each frame, on game time.
#include "platform/engine.h"
#include "platform/ui.h"

namespace Calvora::Scenes {

class PickupFlash : public Engine::Component {
public:
    static constexpr float kSeconds = 0.25f;
    static constexpr float kAlpha = 0.7f;

    // Settings: a full-screen white image, hidden between flashes.
    Engine::UI::Image* flash = nullptr;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    float age = kSeconds;
    Engine::Subscriptions listening_;
};

class SpeedStepBanner : public Engine::Component {
public:
    static constexpr float kSeconds = 1.4f;

    // Settings: the banner, hidden between steps.
    Engine::GameObject* banner = nullptr;

    void Update() override;
    bool Showing() const { return age < kSeconds; }

private:
    float age = kSeconds;
    int speedSeen = -1;
};

}  // namespace Calvora::Scenes
