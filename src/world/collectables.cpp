#include "world/collectables.h"

#include <cmath>
#include <numbers>

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "platform/audio.h"
#include "player/player.h"
#include "world/layer_id.h"

namespace Calvora::Trundlo {

void Collectables::Awake() {
    objectTransform = &gameObject();
}

void Collectables::OnEnable() {
    listening_ += Player::OnPlayerStateChanged.Subscribe(
        [this](Player::PlayerState s) { Player_OnPlayerStateChanged(s); });
    listening_ += GameController::OnGameStateChanged.Subscribe(
        [this](GameState s) { GameController_OnGameStateChanged(s); });
}

void Collectables::OnDisable() {
    listening_.Release();
}

void Collectables::Update() {
    // Along the object's own x axis, which is the world's while it is not turned.
    const float step = DataManager::Current().LevelSpeed() * Engine::Time::DeltaTime();
    const float radians = objectTransform->RotationZ() * std::numbers::pi_v<float> / 180.0f;
    Engine::Vector3 p = objectTransform->Position();
    if (radians == 0) {
        // Upright, as nearly all are: the turn's cosine is 1 and its sine the angle itself.
        p.x -= step;
        p.y -= step * radians;
    } else {
        p.x -= step * std::cos(radians);
        p.y -= step * std::sin(radians);
    }
    objectTransform->SetPosition(p);
    if (p.x <= -DataManager::CameraWidth()) PoolDestroy();
}

void Collectables::OnTriggerEnter2D(const Engine::Collider2DContact& other) {
    // Contacts of one step arrive after it; a copy taken by an earlier one must not count twice.
    if (!IsAlive()) return;
    if (other.Layer() != ToInt(LayerID::Player)) return;
    if (collectableType == CollectableType::Coin) {
        DataManager::SetCoinsCollected(DataManager::CoinsCollected() + 1);
        // Next() advances the streak, so it must be called once per coin taken.
        Engine::Audio::Play("CoinCollected", 1, coinStreak.Next(Engine::Time::GameTime()));
    } else {
        Engine::Audio::Play("PowerUpVariation");
    }
    PoolDestroy();
}

void Collectables::Player_OnPlayerStateChanged(Player::PlayerState state) {
    if (state == Player::PlayerState::Dead) PoolDestroy();
}

void Collectables::GameController_OnGameStateChanged(GameState state) {
    if (state == GameState::GameOver) PoolDestroy();
}

}  // namespace Calvora::Trundlo
