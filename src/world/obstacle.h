#pragma once
// Road and overhead obstacles, the alert that announces a crow, and the crow itself. They scroll
// in from the right edge, leave by the left, and vanish whenever the player's form or the game
// ends.
#include "flow/game_state.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "world/pooled_component.h"

namespace Calvora::Trundlo {

class Player;

class Obstacle : public PooledComponent {
public:
    // State: cached when created.
    Engine::Animator* animator = nullptr;
    Engine::GameObject* objectTransform = nullptr;
    float spriteWidth = 0;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void PlayAnimation();
    void Player_OnPlayerStateChanged(PlayerState state);
    void GameController_OnGameStateChanged(GameState state);
    Engine::Subscriptions listening_;
};

// The alert marker: rides at the auto's height for the length of its fade, then launches a crow
// from the right edge unless the player is back on foot.
class ArielObstacle : public PooledComponent {
public:
    // State: cached when created.
    Engine::Animator* animator = nullptr;
    Engine::GameObject* objectTransform = nullptr;
    float spriteWidth = 0;
    Player* player = nullptr;

    // Seconds from placement to the crow: the length of the marker's fade.
    static constexpr float kFadeSeconds = 2;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void OnActivatedFromPool() override;
    void CreateObstacle();
    void PlayAnimation();
    void Player_OnPlayerStateChanged(PlayerState state);
    Engine::Subscriptions listening_;
};

// The crow flies at its own speed, whatever the level speed.
class CrowObstacle : public PooledComponent {
public:
    // State: cached when created.
    Engine::Animator* animator = nullptr;
    Engine::GameObject* objectTransform = nullptr;
    float spriteWidth = 0;
    // Settings.
    float speedMultiplier = 1;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void PlayAnimation();
    void Player_OnPlayerStateChanged(PlayerState state);
    void GameController_OnGameStateChanged(GameState state);
    Engine::Subscriptions listening_;
};

}  // namespace Calvora::Trundlo
