#include "scenes/auto_motion.h"

#include <algorithm>
#include <cmath>

#include "flow/data_manager.h"
#include "platform/physics.h"
#include "player/player.h"

namespace Calvora::Scenes {

namespace {
using PlayerState = Trundlo::Player::PlayerState;

// A jump shorter than this lands without a squash: the bounce of the road is not a landing.
constexpr int kLandingFrames = 8;
}  // namespace

void AutoMotion::Awake() {
    body = gameObject().GetComponent<Engine::Rigidbody2D>();
    if (visual) rest = visual->LocalPosition();
}

void AutoMotion::Update() {
    if (!visual || !player) return;
    const float dt = Engine::Time::DeltaTime();
    const float speed = Trundlo::DataManager::Current().LevelSpeed();

    // Within a turn either way the remainder is the angle itself: no division to make.
    const float turned = spin - speed * kSpinPerSpeed * dt;
    spin = std::abs(turned) < 360.0f ? turned : std::fmod(turned, 360.0f);
    for (Engine::SpriteRenderer* wheel : wheels)
        if (wheel->Enabled() && wheel->sprite.shape == Engine::SpriteShape::Wheel)
            wheel->gameObject().SetLocalRotationZ(spin);

    const bool grounded = player->isGrounded;
    if (grounded) {
        if (airborneFrames >= kLandingFrames) squash = 1;
        airborneFrames = 0;
        road += speed * dt;
    } else {
        ++airborneFrames;
    }
    squash = std::max(0.0f, squash - dt / kSquashSeconds);

    // The rocket turns the whole auto itself.
    float target = 0;
    if (!grounded && body && player->playerState != PlayerState::Rocket)
        target = std::clamp(body->Velocity().y * 0.6f, -kTakeOffTilt * 0.5f, kTakeOffTilt);
    tilt += (target - tilt) * std::min(1.0f, dt * 12);

    const float bounce = grounded && speed > 0 ? kBounceHeight * std::abs(std::sin(road * 1.6f)) : 0.0f;
    const float ease = squash * squash;
    visual->SetLocalPosition({rest.x, rest.y + bounce, rest.z});
    visual->SetLocalRotationZ(tilt);
    visual->SetLocalScale({1 + 0.12f * ease, 1 - 0.2f * ease, 1});
}

}  // namespace Calvora::Scenes
