#pragma once
// Coins and the power-up pickup: they scroll with the road and are taken by touching the auto.
#include <cstdint>

#include "flow/game_state.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "world/coin_streak.h"
#include "world/pooled_component.h"

namespace Calvora::Trundlo {

class Collectables : public PooledComponent {
public:
    enum class CollectableType : std::int32_t { Coin = 0, PowerUp = 1 };

    // State: cached when created.
    Engine::GameObject* objectTransform = nullptr;
    // Settings.
    CollectableType collectableType = CollectableType::Coin;
    // Shared by every coin: the pitch of the coin sound climbs through a run of coins.
    static inline CoinStreak coinStreak;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnTriggerEnter2D(const Engine::Collider2DContact& other) override;

private:
    void Player_OnPlayerStateChanged(PlayerState state);
    void GameController_OnGameStateChanged(GameState state);
    Engine::Subscriptions listening_;
};

}  // namespace Calvora::Trundlo
