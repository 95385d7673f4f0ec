/*
 * Runs the auto through its forms: input makes it jump, flap or thrust, and contacts transform it,
 * wreck it or return it to normal. PowerUp picks a form and freezes world and body, AssembleAuto
 * releases them, and PowerDown undoes the form after an obstacle hit or an empty gadget bar.
 * powerUpIndex and playerState hold the same form and are written together by SetPowerUpIndex;
 * ChangePlayerState merely announces, so callers store first and announce second. The rigidbody's
 * gravity scale is shared state as well: jumps, thrust and debris all scale with it, and its sign
 * tells which way the rocket falls.
 */
#include "player/player.h"

#include <span>
#include <string>

#include "flow/count_down.h"
#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "flow/input_handler.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "player/camera_shake.h"
#include "player/gadget_bar.h"
#include "world/layer_id.h"
#include "world/pool_manager.h"
#include "world/util.h"

namespace Calvora::Trundlo {

namespace {

using PlayerState = Player::PlayerState;

constexpr Engine::Vector2 kUp{0, 1};
constexpr Engine::Vector2 kDown{0, -1};
constexpr Engine::Vector2 kRight{1, 0};

bool IsFlyingForm(PlayerState state) {
    return state == PlayerState::Bird || state == PlayerState::Rocket || state == PlayerState::Jet;
}

void SetLevelSpeed(float speed) {
    DataManager::Current().SetLevelSpeed(speed);
}

float NormalGameSpeed() {
    return static_cast<float>(DataManager::Current().normalGameSpeed);
}

}  // namespace

// Properties and announcements

int Player::PowerUpIndex() {
    return _instance ? _instance->powerUpIndex : 0;
}

// Stores the form in both fields without telling listeners; follow it with ChangePlayerState where
// they need to know. The number is cast unchecked, so it must be a PlayerState value.
void Player::SetPowerUpIndex(int value) {
    if (!_instance) return;
    _instance->powerUpIndex = value;
    _instance->playerState = static_cast<PlayerState>(value);
}

void Player::ChangePlayerState(PlayerState state) {
    OnPlayerStateChanged.Raise(state);
}

// Lifecycle

void Player::Awake() {
    _instance = this;
    animator = gameObject().GetComponent<Engine::Animator>();
    if (animator)
        lookParameters = {animator->ParameterIdOf("Jump"), animator->ParameterIdOf("BirdJump"),
                          animator->ParameterIdOf("AutoID"), animator->ParameterIdOf("Reset")};
    rigidbody = gameObject().GetComponent<Engine::Rigidbody2D>();
    // The body's look, the first drawn part of the auto.
    spriteRenderer = gameObject().GetComponentInChildren<Engine::SpriteRenderer>();
    // Slot 0 is the normal auto's shape; PowerDown returns to it.
    ResetCollisionShapes(0);
    if (sparkSmoke) sparkSmoke->sortingOrder = 16;
    if (crashSmoke) crashSmoke->sortingOrder = 17;
}

// The handlers capture this, so they must be released in OnDisable before the object can go away.
void Player::OnEnable() {
    listening_ += InputHandler::OnTapAction.Subscribe([this] { InputHandler_OnTapAction(); });
    listening_ += InputHandler::OnTapHoldAction.Subscribe([this] { InputHandler_OnTapHoldAction(); });
    listening_ +=
        InputHandler::OnTapReleaseHoldAction.Subscribe([this] { InputHandler_OnTapReleaseHoldAction(); });
    listening_ += GameController::OnGameStateChanged.Subscribe(
        [this](GameState s) { GameController_OnGameStateChanged(s); });
    listening_ += CountDown::OnCountDownStateChanged.Subscribe(
        [this](CountDownState s) { CountDown_OnCountDownStateChanged(s); });
}

void Player::OnDisable() {
    listening_.Release();
}

void Player::OnDestroy() {
    if (_instance == this) _instance = nullptr;
}

void Player::Start() {
    const float cameraWidth = DataManager::CameraWidth();
    // Half a camera width left of the origin: a width of 16 gives x = -8.
    gameObject().SetPosition({-0.5f * cameraWidth, -1.1f, 0});
    RandomPowerUpGenerator();
    if (sparkSmoke) {
        sparkSmoke->Clear();
        sparkSmoke->Stop();
    }
    if (autoShadow) autoShadow->SetActive(false);
    // Collects the wreck's bodies ahead of time, so the crash can push them without a search.
    // Pieces without a rigidbody are left out.
    debrisBodies.clear();
    if (destroyedParts)
        for (Engine::GameObject* piece : destroyedParts->Children())
            if (auto* body = piece->GetComponent<Engine::Rigidbody2D>()) debrisBodies.push_back(body);
}

void Player::Update() {
    if (playerState == PlayerState::Rocket) {
        // Asked for every frame, but CameraShake ignores requests while one runs, so the short
        // shakes follow one another. During the transformation the body is not simulated and the
        // camera rests.
        if (rigidbody && rigidbody->Simulated()) CameraShake::Camerashake(0.1f, 0.1f);
        const float dt = Engine::Time::DeltaTime();
        bool changed = false;
        // Holding tips the nose down at 30 degrees a second, releasing brings it back at the same
        // rate, so the full 10 degrees take about a third of a second. The limits are tested
        // before the step, not after: from -9.9 a frame of 0.02 s still goes to -10.5.
        if (onInputPointerDown && angleIncrement > -10) {
            angleIncrement += dt * -30;
            changed = true;
        } else if (!onInputPointerDown && angleIncrement < 0) {
            angleIncrement += dt * 30;
            changed = true;
        }
        if (changed) gameObject().SetRotationZ(angleIncrement);
    }
    // The bar deactivates itself when it runs empty; that is what ends a gadget form.
    if (onGadget && gadgetBar && !gadgetBar->gameObject().ActiveSelf()) PowerDown();
}

// Input

void Player::InputHandler_OnTapAction() {
    Jump();
    if (autoShadow) autoShadow->SetActive(false);
}

// Normal and the four ground forms need isGrounded, which a landing sets; the bird does not.
void Player::Jump() {
    switch (playerState) {
        case PlayerState::Normal:
            if (!isGrounded) return;
            Engine::Audio::Play("AutoJumpSFX", 1);
            CommonJump();
            return;
        case PlayerState::Bird:
            // A flap works in the air too and cancels any sideways drift.
            if (sparkSmoke) {
                sparkSmoke->Clear();
                sparkSmoke->Stop();
            }
            if (animator) animator->SetTrigger(lookParameters.birdJump);
            Engine::Audio::Play("FlappingSFX", 1);
            isGrounded = false;
            // Sets the velocity instead of adding a force, so quick flaps do not add up: each
            // leaves the bird rising at jumpHeight, however fast it was falling.
            if (rigidbody) rigidbody->SetVelocity(kUp * static_cast<float>(jumpHeight));
            return;
        case PlayerState::Taxi:
        case PlayerState::ScareCrow:
        case PlayerState::Magnet:
        case PlayerState::Horn:
            if (isGrounded) CommonJump();
            return;
        default:
            // Idle, and the rocket and jet, which fly by holding.
            return;
    }
}

// Clearing isGrounded at once keeps a second tap from jumping again before the next landing. The
// force includes the mass, which therefore drops out of the acceleration: with a gravity scale of
// 5 it is 5 * 20 = 100 times jumpHeight for a light or heavy body.
void Player::CommonJump() {
    if (animator) animator->SetBool(lookParameters.jump, true);
    isGrounded = false;
    if (rigidbody)
        rigidbody->AddForce(
            kUp * (static_cast<float>(jumpHeight) * rigidbody->Mass() * rigidbody->GravityScale() * 20),
            Engine::ForceMode2D::Force);
}

void Player::InputHandler_OnTapHoldAction() {
    PowerUpJump();
    onInputPointerDown = true;
}

void Player::InputHandler_OnTapReleaseHoldAction() {
    if (sparkSmoke) {
        sparkSmoke->Clear();
        sparkSmoke->Stop();
    }
    onInputPointerDown = false;
}

// Reports the lost run only for a crash; DestroyAuto sets isPlayerDead before it changes the game
// state, so the test holds by the time this runs.
void Player::GameController_OnGameStateChanged(GameState gameState) {
    if (gameState == GameState::GameOver && isPlayerDead) GameController::GameOver("OUT OF LIVES");
}

// The countdown's own state is not looked at: each announcement starts the riding sound and puts
// the auto in its normal form.
void Player::CountDown_OnCountDownStateChanged(CountDownState) {
    Engine::Audio::Play("Auto_Riding_Four", 1);
    SetPowerUpIndex(static_cast<int>(PlayerState::Normal));
    ChangePlayerState(PlayerState::Normal);
    if (animator) animator->SetInteger(lookParameters.autoId, powerUpIndex);
}

// Contacts

void Player::OnCollisionEnter2D(const Engine::Collision2D& collision) {
    const int layer = collision.Layer();
    if (layer == ToInt(LayerID::Ground)) {
        isGrounded = true;
        if (animator) animator->SetBool(lookParameters.jump, false);
        if (IsFlyingForm(playerState)) {
            // A flying form scraping the road throws sparks and casts no shadow.
            if (sparkSmoke && !sparkSmoke->IsPlaying()) sparkSmoke->Play();
            if (autoShadow) autoShadow->SetActive(false);
        } else if (autoShadow) {
            autoShadow->SetActive(true);
        }
    } else if (layer == ToInt(LayerID::Sky)) {
        // The sky limit counts as standing: the next grounded jump is allowed.
        isGrounded = true;
        if (animator) animator->SetBool(lookParameters.jump, false);
        if (IsFlyingForm(playerState) && sparkSmoke) sparkSmoke->Stop();
    }
}

// After a crash the stored form is still Normal and isPlayerDead is set, so neither obstacle
// branch runs again for the wreck.
void Player::OnTriggerEnter2D(const Engine::Collider2DContact& other) {
    const int layer = other.Layer();
    const bool obstacle = layer == ToInt(LayerID::Obstacle) || layer == ToInt(LayerID::LargeObstacle);
    if (layer == ToInt(LayerID::PowerUp)) {
        PowerUp();
    } else if (obstacle && !isPlayerDead && playerState == PlayerState::Normal) {
        DestroyAuto();
    } else if (obstacle && powerUpIndex > static_cast<int>(PlayerState::Normal)) {
        PoweredContact(other);
    }
}

void Player::DestroyAuto() {
    CameraShake::Camerashake(0.2f, 0.4f);
    Engine::Audio::StopAll("Auto_Riding_Four");
    Engine::Audio::Play("AutoHit_SFX", 1);
    if (transformationAnimator) transformationAnimator->Play("Transformation");
    // The stored form stays Normal; only the announcement says Dead.
    ChangePlayerState(PlayerState::Dead);
    SetLevelSpeed(0);
    if (animator) animator->SetEnabled(true);
    if (spriteRenderer) spriteRenderer->SetEnabled(false);
    // Must be set before the game state changes below, because this object's game-over handler
    // tests it, and AssembleAuto uses it to leave the wreck alone.
    isPlayerDead = true;
    if (destroyedParts) destroyedParts->SetActive(true);
    if (rigidbody) {
        // Sized by the auto's own mass and gravity scale, not each piece's, so lighter pieces fly
        // off faster.
        const float push =
            static_cast<float>(jumpHeight) * rigidbody->Mass() * rigidbody->GravityScale() * 10;
        for (Engine::Rigidbody2D* body : debrisBodies)
            body->AddForce(kRight * push, Engine::ForceMode2D::Force);
    }
    // Every game-over listener runs inside this call, this object's own handler included.
    if (GameController::_instance) GameController::_instance->ChangeGameState(GameState::GameOver);
    // Left until the listeners have run, so this method does not switch the body off under them.
    if (rigidbody) rigidbody->SetSimulated(false);
}

// Turns every shape off before enabling one, so at most one slot is live. An index out of range,
// or an empty slot, leaves the auto with no shape enabled here.
void Player::ResetCollisionShapes(int Index) {
    for (Engine::PolygonCollider2D* shape : collisionShapes)
        if (shape) shape->SetEnabled(false);
    if (Index >= 0 && static_cast<std::size_t>(Index) < collisionShapes.size() && collisionShapes[Index])
        collisionShapes[Index]->SetEnabled(true);
}

// Power-ups

void Player::RandomPowerUpGenerator() {
    // A shuffled deck of form numbers, which SetPowerUpIndex casts to PlayerState. Dealing it in
    // order brings each form once in seven pickups, with no repeat inside a cycle.
    powerUpContainerArray = {2, 3, 4, 5, 6, 7, 8};
    Util::Shuffle(std::span<int>(powerUpContainerArray));
}

void Player::PowerUp() {
    CameraShake::Camerashake(0.2f, 0.4f);
    Engine::Audio::StopAll("AutoJumpSFX");
    Engine::Audio::Play("PowerUpVariation", 1);
    if (transformationAnimator) transformationAnimator->Play("Transformation");
    // Stored before the announcement and the form setup below, which both read playerState. The
    // card is also read before any reshuffle, so the new order cannot change this pickup.
    SetPowerUpIndex(powerUpContainerArray[static_cast<std::size_t>(powerUpContainerIndex)]);
    // The deck's last index is 6: the first six pickups step the index from 0 to 6, and the
    // seventh takes the last card, reshuffles and returns to 0.
    if (powerUpContainerIndex < 6) {
        ++powerUpContainerIndex;
    } else {
        // A new cycle may begin with the form that ended the last one.
        Util::Shuffle(std::span<int>(powerUpContainerArray));
        powerUpContainerIndex = 0;
    }
    // The world stands still and the auto hangs in place until the transformation ends.
    SetLevelSpeed(0);
    ChangePlayerState(playerState);
    // AssembleAuto switches the body back on and restores the speed.
    if (rigidbody) rigidbody->SetSimulated(false);
    if (animator) animator->SetInteger(lookParameters.autoId, powerUpIndex);
    ApplyFormSetup(playerState);
}

// Gives a form what sets it apart from the normal auto. Bird, rocket, jet and taxi silence the
// road engine and swap the collision shape; the gadget forms touch neither and start the bar
// instead. Whatever is changed here, such as gravity, shape, trigger objects or onCrowJammer,
// PowerDown has to put back.
void Player::ApplyFormSetup(PlayerState form) {
    auto placeSparks = [this](Engine::Vector3 local) {
        if (sparkSmoke) sparkSmoke->gameObject().SetLocalPosition(local);
    };
    switch (form) {
        case PlayerState::Bird:
            placeSparks({1.1f, -0.8f, 0});
            Engine::Audio::StopAll("Auto_Riding_Four");
            ResetCollisionShapes(1);
            break;
        case PlayerState::Rocket:
            placeSparks({1.5f, -1.2f, 0});
            Engine::Audio::StopAll("Auto_Riding_Four");
            // Reversed gravity lifts the rocket to the sky limit; holding pushes it down.
            if (rigidbody) rigidbody->SetGravityScale(-5);
            ResetCollisionShapes(2);
            break;
        case PlayerState::Jet:
            placeSparks({1.1f, -1.2f, 0});
            Engine::Audio::StopAll("Auto_Riding_Four");
            ResetCollisionShapes(3);
            break;
        case PlayerState::Taxi:
            Engine::Audio::StopAll("Auto_Riding_Four");
            ResetCollisionShapes(5);
            break;
        case PlayerState::ScareCrow:
            onCrowJammer = true;
            StartGadget();
            break;
        case PlayerState::Magnet:
            if (coinMagnetCollider) coinMagnetCollider->SetActive(true);
            StartGadget();
            break;
        case PlayerState::Horn:
            if (hornCollider) hornCollider->SetActive(true);
            StartGadget();
            break;
        default:
            break;
    }
}

// onGadget and an active bar belong together, since Update ends the form once the bar is inactive.
// Without a bar no timer runs, and the form lasts until an obstacle ends it. The bar drains with
// the world's speed, so it holds still during the transformation; at speed 14 it gains 1.4 a frame
// and, at the default limit of 30, loses a segment every 22 frames.
void Player::StartGadget() {
    onGadget = true;
    if (!gadgetBar) return;
    gadgetBar->gameObject().SetActive(true);
    gadgetBar->Reset();
}

// The counterpart of the freeze in PowerUp: the body moves again and the world returns to its
// normal speed. The shadow stays off until the next ground contact.
void Player::AssembleAuto() {
    // The crash plays the same effect; a wrecked auto stays down and the world stays stopped.
    if (isPlayerDead) return;
    if (animator) animator->SetBool(lookParameters.jump, false);
    if (rigidbody) rigidbody->SetSimulated(true);
    SetLevelSpeed(NormalGameSpeed());
    if (autoShadow) autoShadow->SetActive(false);
}

void Player::PowerUpJump() {
    if (!rigidbody) return;
    // Carries the sign of gravity. For a mass of 1, the jet's scale of 5 gives 5 * 20 = 100
    // upward, and the rocket's -5 gives -5 * -20 = 100 along kDown. Other forms get no push from
    // holding.
    const float lift = rigidbody->Mass() * rigidbody->GravityScale();
    if (playerState == PlayerState::Jet) {
        if (animator) animator->SetBool(lookParameters.jump, true);
        isGrounded = false;
        rigidbody->AddForce(kUp * (lift * 20), Engine::ForceMode2D::Force);
    } else if (playerState == PlayerState::Rocket) {
        // With the rocket's negative gravity scale this points down, against the lifting gravity.
        isGrounded = false;
        rigidbody->AddForce(kDown * (lift * -20), Engine::ForceMode2D::Force);
    }
}

// A scarecrow sends a crow flying and keeps its form; any other obstacle contact costs the form.
// The name must match exactly, pool suffix included.
void Player::PoweredContact(const Engine::Collider2DContact& other) {
    if (onCrowJammer && other.other && other.Name() == "Crow(Clone)") {
        Engine::GameObject* crow = other.other;
        // The Ref holds a Component while the pool call belongs to IPoolable, hence the cast here
        // and the one back at the end. Both give null for null, so a crow that is not poolable
        // just flies off.
        Engine::Ref<Engine::Component> pooled(
            dynamic_cast<Engine::Component*>(crow->GetComponent<IPoolable>()));
        Engine::Tweens::Move(*crow, {10, 5, 0}, 1).OnComplete([pooled] {
            if (auto* poolable = dynamic_cast<IPoolable*>(pooled.Get())) poolable->PoolDestroy();
        });
        Engine::Audio::Play("woosh", 1);
        return;
    }
    PowerDown();
}

// Does nothing when the pool yields no piece; a piece without a rigidbody appears but is not
// pushed.
void Player::SpawnDebris(const std::string& pool, Engine::Vector3 position, Engine::Vector2 force) {
    IPoolable* piece = PoolManager::Instantiate(pool, position, Quaternion::Identity());
    if (!piece) return;
    Engine::GameObject* object = piece->GetSceneObject();
    if (auto* body = object ? object->GetComponent<Engine::Rigidbody2D>() : nullptr)
        body->AddForce(force, Engine::ForceMode2D::Force);
}

// Reads the old form before erasing it: the debris needs playerState, powerUpIndex and the current
// gravity scale, so those resets must stay below the spawning.
void Player::PowerDown() {
    CameraShake::Camerashake(0.2f, 0.4f);
    if (sparkSmoke) sparkSmoke->Stop();
    Engine::Audio::Play("PowerDownVariation", 1);
    Engine::Audio::Play("Auto_Riding_Four", 1);
    if (coinMagnetCollider && coinMagnetCollider->ActiveSelf()) coinMagnetCollider->SetActive(false);
    if (hornCollider && hornCollider->ActiveSelf()) hornCollider->SetActive(false);
    onCrowJammer = false;
    SetLevelSpeed(NormalGameSpeed());
    ResetCollisionShapes(0);

    // The form breaks into pieces that are always thrown upward: the rocket's gravity scale is
    // still negative here, and its direction flips to match.
    const Engine::Vector3 at = gameObject().Position();
    const float m = rigidbody ? rigidbody->Mass() : 1.0f;
    const float g = rigidbody ? rigidbody->GravityScale() : 5.0f;
    const std::string form = PlayerStateName(playerState);
    // Forms numbered up to Taxi break in two, the gadget forms leave one piece. With mass 1 and
    // scale 5, Part1 gets 9 * 5 * 20 = 900 and Part2 800, both upward; for the rocket -900 along
    // kDown comes out as 900 upward again.
    if (powerUpIndex <= static_cast<int>(PlayerState::Taxi)) {
        const Engine::Vector2 d = playerState == PlayerState::Rocket ? kDown : kUp;
        SpawnDebris(form + "Part1", {at.x - 0.5f, at.y, 0}, d * (m * 9 * g * 20));
        SpawnDebris(form + "Part2", {at.x + 0.5f, at.y, 0}, d * (m * 8 * g * 20));
    } else {
        SpawnDebris(form + "Part1", {at.x, at.y, 0}, kUp * (m * 8 * g * 20));
    }

    // Hiding the bar and clearing onGadget together keeps Update from ending the same form twice,
    // also when an obstacle struck before the bar ran out.
    if (gadgetBar && gadgetBar->gameObject().ActiveSelf()) gadgetBar->gameObject().SetActive(false);
    onGadget = false;
    if (transformationAnimator) transformationAnimator->Play("Blast");
    // Back to normal gravity before the hop below, or a former rocket would keep falling upward.
    if (rigidbody) rigidbody->SetGravityScale(5);
    // Only when tilted: a transform set here, after the physics step, would hold the body back a frame.
    if (gameObject().RotationZ() != 0) gameObject().SetRotationZ(0);
    SetPowerUpIndex(static_cast<int>(PlayerState::Normal));
    ChangePlayerState(PlayerState::Normal);
    if (animator) {
        animator->SetTrigger(lookParameters.reset);
        animator->SetInteger(lookParameters.autoId, 1);
    }
    // The normal auto hops on over the cleared road.
    if (rigidbody) rigidbody->SetVelocity(kUp * (static_cast<float>(jumpHeight) * 0.5f));
}

}  // namespace Calvora::Trundlo
