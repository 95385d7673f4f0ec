#pragma once
// The auto: its current form, taps turned into jumps, landing, what it touches, the crash, and the
// power-up forms that fly, flap or clear the way until an obstacle or an empty gadget bar ends them.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "flow/game_state.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace Engine {
class ParticleSystem;
class SpriteRenderer;
}  // namespace Engine

namespace Calvora::Trundlo {

enum class CountDownState;
class GadgetBar;

class Player : public Engine::Component {
public:
    using PlayerState = Trundlo::PlayerState;
    using PlayerStateHandler = std::function<void(PlayerState)>;

    static inline Player* _instance = nullptr;

    // Settings.
    int jumpHeight = 10;
    Engine::GameObject* autoShadow = nullptr;
    Engine::ParticleSystem* sparkSmoke = nullptr;
    Engine::ParticleSystem* crashSmoke = nullptr;
    // Inactive group whose direct children are the debris pieces, each with its own body.
    Engine::GameObject* destroyedParts = nullptr;
    Engine::Animator* transformationAnimator = nullptr;
    GadgetBar* gadgetBar = nullptr;
    Engine::GameObject* coinMagnetCollider = nullptr;
    Engine::GameObject* hornCollider = nullptr;
    // One outline per body: 0 normal, 1 bird, 2 rocket, 3 jet, 5 taxi; index 4 is unused.
    std::vector<Engine::PolygonCollider2D*> collisionShapes;
    // The current form, stored twice and kept equal.
    int powerUpIndex = 0;
    PlayerState playerState = PlayerState::Idle;
    bool isGrounded = false;

    static inline Engine::Event<PlayerState> OnPlayerStateChanged;

    // Operations.
    static int PowerUpIndex();
    static void SetPowerUpIndex(int value);
    static void ChangePlayerState(PlayerState playerState);
    // The end of a transformation; called by the transformation animation.
    void AssembleAuto();

    // Read-only views of the run state, for the screens and tests.
    bool IsPlayerDead() const { return isPlayerDead; }
    bool OnInputPointerDown() const { return onInputPointerDown; }
    bool OnGadget() const { return onGadget; }
    bool OnCrowJammer() const { return onCrowJammer; }
    float AngleIncrement() const { return angleIncrement; }
    const std::array<int, 7>& PowerUpContainerArray() const { return powerUpContainerArray; }
    int PowerUpContainerIndex() const { return powerUpContainerIndex; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnCollisionEnter2D(const Engine::Collision2D& collision) override;
    void OnTriggerEnter2D(const Engine::Collider2DContact& other) override;

private:
    void ResetCollisionShapes(int Index);
    void DestroyAuto();

    void InputHandler_OnTapAction();
    void InputHandler_OnTapHoldAction();
    void InputHandler_OnTapReleaseHoldAction();
    void GameController_OnGameStateChanged(GameState gameState);
    void CountDown_OnCountDownStateChanged(CountDownState countDownState);

    void Jump();
    void CommonJump();

    // Power-up half.
    void RandomPowerUpGenerator();
    void PowerUp();
    void PowerUpJump();
    void PoweredContact(const Engine::Collider2DContact& other);
    void PowerDown();
    void ApplyFormSetup(PlayerState form);
    void StartGadget();
    void SpawnDebris(const std::string& pool, Engine::Vector3 position, Engine::Vector2 force);

    // Run state.
    bool isPlayerDead = false;
    bool onInputPointerDown = false;
    bool onGadget = false;
    bool onCrowJammer = false;
    float angleIncrement = 1;
    std::array<int, 7> powerUpContainerArray{2, 3, 4, 5, 6, 7, 8};
    int powerUpContainerIndex = 0;
    std::vector<Engine::Rigidbody2D*> debrisBodies;

    // Looked up when created.
    Engine::Animator* animator = nullptr;
    // The look animator's parameters, named once.
    struct LookParameters {
        Engine::Animator::ParameterId jump, birdJump, autoId, reset;
    } lookParameters;
    Engine::Rigidbody2D* rigidbody = nullptr;
    Engine::SpriteRenderer* spriteRenderer = nullptr;
    Engine::Subscriptions listening_;
};

}  // namespace Calvora::Trundlo
