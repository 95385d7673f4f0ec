#pragma once
// A loose piece of a power-up form, thrown off at power-down: it flies under physics until it
// touches the ground, then lies there and scrolls with the road.
#include "flow/game_state.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "world/ipoolable.h"

namespace Calvora::Trundlo {

class AutoParts : public Engine::Component, public IPoolable {
public:
    // State: cached when created.
    Engine::Rigidbody2D* rigidbody2D = nullptr;

    void PoolInstantiate(Engine::Vector3 position, Quaternion rotation) override;
    void PoolDestroy() override;
    bool IsAlive() const override;
    Engine::GameObject* GetSceneObject() const override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnTriggerEnter2D(const Engine::Collider2DContact& other) override;

private:
    void ResetPosition(float x, float y);
    void GameController_OnGameStateChanged(GameState state);
};

}  // namespace Calvora::Trundlo
