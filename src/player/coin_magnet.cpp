/*
 * Follows the player every frame and starts a tween towards it for each coin-layer object that
 * enters the trigger; without a player, both do nothing.
 */
#include "player/coin_magnet.h"

#include "platform/tween.h"
#include "world/layer_id.h"

namespace Calvora::Trundlo {

void CoinMagnet::Update() {
    if (player) gameObject().SetPosition(player->Position());
}

void CoinMagnet::OnTriggerEnter2D(const Engine::Collider2DContact& other) {
    if (!player || !other.other || other.Layer() != ToInt(LayerID::Coin)) return;
    Engine::Tweens::Move(*other.other, player->Position(), kPullSeconds);
}

}  // namespace Calvora::Trundlo
