#pragma once
// The horn form's trigger: it rides on the auto and blows the road obstacles it reaches off the
// road; overhead obstacles are out of its reach.
#include "platform/engine.h"
#include "platform/physics.h"

namespace Calvora::Trundlo {

class Horn : public Engine::Component {
public:
    // Settings.
    Engine::GameObject* player = nullptr;

    // Where a blown obstacle flies to, and how long it takes; it is back in its pool on arrival.
    static constexpr Engine::Vector3 kBlowTarget{13, 5, 0};
    static constexpr float kBlowSeconds = 1;

    void Update() override;
    void OnTriggerEnter2D(const Engine::Collider2DContact& other) override;
};

}  // namespace Calvora::Trundlo
