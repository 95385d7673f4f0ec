/*
 * Drives a loose piece through two phases told apart by whether its body is simulated. While it
 * is, physics moves the piece and Update leaves it alone. Touching the ground switches simulation
 * off, and Update then scrolls it left at level speed until it passes the left limit; game over
 * removes it in either phase.
 */
#include "world/auto_parts.h"

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "world/layer_id.h"

namespace Calvora::Trundlo {

void AutoParts::OnPlacedForReuse() {
    if (rigidbody2D) {
        // A reused piece would otherwise keep the fall it had when it came to rest.
        rigidbody2D->SetVelocity({0, 0});
        rigidbody2D->SetSimulated(true);
    }
}

void AutoParts::Awake() {
    rigidbody2D = gameObject().GetComponent<Engine::Rigidbody2D>();
}

void AutoParts::OnEnable() {
    listening_ += GameController::OnGameStateChanged.Subscribe(
        [this](GameState s) { GameController_OnGameStateChanged(s); });
}

void AutoParts::OnDisable() {
    listening_.Release();
}

void AutoParts::Update() {
    if (!rigidbody2D || rigidbody2D->Simulated()) return;
    Engine::Vector3 p = gameObject().Position();
    p.x -= DataManager::Current().LevelSpeed() * Engine::Time::DeltaTime();
    gameObject().SetPosition(p);
    // With a camera width of 10, the piece is removed once x reaches -15.
    if (p.x <= -5 - DataManager::CameraWidth()) PoolDestroy();
}

void AutoParts::OnTriggerEnter2D(const Engine::Collider2DContact& other) {
    if (other.Layer() == ToInt(LayerID::Ground) && rigidbody2D) rigidbody2D->SetSimulated(false);
}

void AutoParts::GameController_OnGameStateChanged(GameState state) {
    if (state == GameState::GameOver) PoolDestroy();
}

}  // namespace Calvora::Trundlo
