#pragma once
// A loose piece of a power-up form, thrown off at power-down: it flies under physics until it
// touches the ground, then lies there and scrolls with the road.
#include "flow/game_state.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "world/pooled_component.h"

namespace Calvora::Trundlo {

class AutoParts : public PooledComponent {
public:
    // State: cached when created.
    Engine::Rigidbody2D* rigidbody2D = nullptr;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnTriggerEnter2D(const Engine::Collider2DContact& other) override;

private:
    // Flies again under physics from where it is placed.
    void OnPlacedForReuse() override;
    void GameController_OnGameStateChanged(GameState state);
    Engine::Subscriptions listening_;
};

}  // namespace Calvora::Trundlo
