#pragma once
// How the auto moves on top of its physics: wheels that turn with the road, a bounce while it
// drives, the nose up as it takes off and a squash as it lands. Only the drawn pivot moves; the body
// and its outlines are untouched, so play is the same with or without it.
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace Calvora::Trundlo {
class Player;
}

namespace Calvora::Scenes {

class AutoMotion : public Engine::Component {
public:
    // Settings.
    Trundlo::Player* player = nullptr;
    // The pivot at the bottom of the wheels that carries everything drawn.
    Engine::GameObject* visual = nullptr;
    // The look's decoration slots; those showing a wheel turn.
    std::vector<Engine::SpriteRenderer*> wheels;

    // Degrees a wheel turns per second for each unit of level speed: slow enough that its spokes
    // never seem to turn backwards at 60 frames a second, up to the top speed of 30.
    static constexpr float kSpinPerSpeed = 40;
    static constexpr float kBounceHeight = 0.04f;
    static constexpr float kTakeOffTilt = 12;  // degrees at most, nose up
    static constexpr float kSquashSeconds = 0.2f;

    void Awake() override;
    void Update() override;

    float Spin() const { return spin; }
    float Tilt() const { return tilt; }
    float Squash() const { return squash; }

private:
    float spin = 0;
    float road = 0;  // distance driven on the ground, for the bounce
    float tilt = 0;
    float squash = 0;
    int airborneFrames = 0;
    Engine::Vector3 rest;  // where the pivot sits when nothing moves it
    Engine::Rigidbody2D* body = nullptr;
};

}  // namespace Calvora::Scenes
