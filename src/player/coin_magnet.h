#pragma once
// The magnet form's trigger: it rides on the auto and pulls the coins it reaches onto it, where the
// ordinary contact collects them.
#include "platform/engine.h"
#include "platform/physics.h"

namespace Calvora::Trundlo {

class CoinMagnet : public Engine::Component {
public:
    // Settings.
    Engine::GameObject* player = nullptr;

    // Seconds a pulled coin takes to reach the auto.
    static constexpr float kPullSeconds = 0.2f;

    void Update() override;
    void OnTriggerEnter2D(const Engine::Collider2DContact& other) override;
};

}  // namespace Calvora::Trundlo
