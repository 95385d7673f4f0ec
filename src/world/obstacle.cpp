/*
 * Scrolls road obstacles and crows leftwards and deactivates them once they are past the left edge
 * or the player turns Normal or Dead. The alert marker never scrolls: it copies the player's
 * height until its fade completes, then requests a crow from the pool and retires. Awake caches
 * what the later methods use, and subscriptions run from OnEnable to OnDisable. Each way out goes
 * through PoolDestroy, which leaves the object and its cached pointers intact for the next use.
 */
#include "world/obstacle.h"

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "player/player.h"
#include "world/pool_manager.h"
#include "world/sprite_size.h"

namespace Calvora::Trundlo {

namespace {

bool EndsForm(Player::PlayerState state) {
    return state == Player::PlayerState::Normal || state == Player::PlayerState::Dead;
}

// The whole sprite is past the left edge of the view.
bool OffScreen(const Engine::GameObject& object, float spriteWidth) {
    // CameraWidth serves as the distance from x = 0 to a side edge. With 10 and a sprite 2 wide,
    // the test first holds at x = -12.
    return object.Position().x <= -DataManager::CameraWidth() - spriteWidth;
}

void MoveLeft(Engine::GameObject& object, float distance) {
    Engine::Vector3 p = object.Position();
    p.x -= distance;
    object.SetPosition(p);
}

}  // namespace

// ---- Obstacle ----

void Obstacle::PlayAnimation() {
    if (animator) animator->Play("Play");
}

void Obstacle::Awake() {
    // May be null, which is why PlayAnimation tests it.
    animator = gameObject().GetComponent<Engine::Animator>();
    objectTransform = &gameObject();
    // Measured once, so a later change of sprite or scale would not move the point at which the
    // obstacle leaves.
    spriteWidth = SpriteWidth(gameObject());
}

void Obstacle::OnEnable() {
    listening_ += Player::OnPlayerStateChanged.Subscribe(
        [this](Player::PlayerState s) { Player_OnPlayerStateChanged(s); });
    listening_ += GameController::OnGameStateChanged.Subscribe(
        [this](GameState s) { GameController_OnGameStateChanged(s); });
}

void Obstacle::OnDisable() {
    // Pairs with OnEnable: without the release, each reuse would add another pair of handlers.
    listening_.Release();
}

void Obstacle::Update() {
    MoveLeft(*objectTransform, DataManager::Current().LevelSpeed() * Engine::Time::DeltaTime());
    if (OffScreen(*objectTransform, spriteWidth)) PoolDestroy();
}

void Obstacle::Player_OnPlayerStateChanged(Player::PlayerState state) {
    if (EndsForm(state)) PoolDestroy();
}

void Obstacle::GameController_OnGameStateChanged(GameState state) {
    if (state == GameState::GameOver) PoolDestroy();
}

// ---- ArielObstacle ----

void ArielObstacle::OnActivatedFromPool() {
    // The fade is the alert's clock: the crow comes when it completes, even for a reused marker
    // that is already opaque.
    if (auto* renderer = gameObject().GetComponent<Engine::SpriteRenderer>()) {
        // PoolDestroy does not stop this tween, so it may complete on a marker already dismissed;
        // only the next PoolInstantiate cancels it.
        Engine::Tweens::Fade(*renderer, 1, kFadeSeconds).OnComplete([this] { CreateObstacle(); });
    } else {
        // With no sprite to fade, an empty tween of the same length keeps the time. It is aimed at
        // this component so that the cancelling done on reuse finds it.
        Engine::Tweens::To([] { return 0.0f; }, [](float) {}, 1, kFadeSeconds, Engine::TweenTarget(*this))
            .OnComplete([this] { CreateObstacle(); });
    }
}

void ArielObstacle::PlayAnimation() {
    if (animator) animator->Play("Play");
}

void ArielObstacle::Awake() {
    animator = gameObject().GetComponent<Engine::Animator>();
    objectTransform = &gameObject();
    spriteWidth = SpriteWidth(gameObject());
    // Both lookups can come up empty; Update then leaves the marker where it was placed, and no
    // crow is launched.
    player = Engine::FindObjectOfType<Player>();
    if (!player) player = Player::_instance;
}

void ArielObstacle::OnEnable() {
    listening_ += Player::OnPlayerStateChanged.Subscribe(
        [this](Player::PlayerState s) { Player_OnPlayerStateChanged(s); });
}

void ArielObstacle::OnDisable() {
    listening_.Release();
}

void ArielObstacle::Update() {
    if (!player) return;
    Engine::Vector3 p = objectTransform->Position();
    p.y = player->gameObject().Position().y;
    p.z = 0;
    objectTransform->SetPosition(p);
}

void ArielObstacle::CreateObstacle() {
    // The state is read again here because it may have changed during the fade.
    if (player && player->playerState != Player::PlayerState::Normal) {
        Engine::Audio::Play("CrowAlert");
        // Only the height comes from the marker; the crow starts at the right edge. A marker at y
        // = 2 sends it in at y = 1.5.
        PoolManager::Instantiate("Crow",
                                 {DataManager::CameraWidth(), objectTransform->Position().y - 0.5f, 0});
    }
    PoolDestroy();
}

void ArielObstacle::Player_OnPlayerStateChanged(Player::PlayerState state) {
    if (EndsForm(state)) PoolDestroy();
}

// ---- CrowObstacle ----

void CrowObstacle::PlayAnimation() {
    if (animator) animator->Play("Play");
}

void CrowObstacle::Awake() {
    animator = gameObject().GetComponent<Engine::Animator>();
    objectTransform = &gameObject();
    spriteWidth = SpriteWidth(gameObject());
}

void CrowObstacle::OnEnable() {
    listening_ += Player::OnPlayerStateChanged.Subscribe(
        [this](Player::PlayerState s) { Player_OnPlayerStateChanged(s); });
    listening_ += GameController::OnGameStateChanged.Subscribe(
        [this](GameState s) { GameController_OnGameStateChanged(s); });
}

void CrowObstacle::OnDisable() {
    listening_.Release();
}

void CrowObstacle::Update() {
    // Read afresh each frame, so a change takes effect on crows in flight. A value of 6 with a
    // multiplier of 1.5 moves the crow 9 units per second.
    const float speed = static_cast<float>(DataManager::Current().powerupGameSpeed);
    MoveLeft(*objectTransform, speed * Engine::Time::DeltaTime() * speedMultiplier);
    if (OffScreen(*objectTransform, spriteWidth)) PoolDestroy();
}

void CrowObstacle::Player_OnPlayerStateChanged(Player::PlayerState state) {
    if (EndsForm(state)) PoolDestroy();
}

void CrowObstacle::GameController_OnGameStateChanged(GameState state) {
    if (state == GameState::GameOver) PoolDestroy();
}

}  // namespace Calvora::Trundlo
