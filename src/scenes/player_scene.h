#pragma once
// Scene data of the auto: its body and outlines, looks, effects, debris, gadget bar, the magnet and
// horn triggers, and the camera shake. The numbers come from assets/player.json.
#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace Engine {
class Animator;
}

namespace Calvora::Trundlo {
class CameraShake;
class GadgetBar;
class Player;
}  // namespace Calvora::Trundlo

namespace Calvora::Scenes {

// A decoration drawn over a look's body sprite (wheels, wings, a gadget), in auto-local units.
struct LookPart {
    std::string sprite;
    Engine::Vector2 at;
    float rotation = 0;  // degrees
    // Drawn under the body: the far rear wheel.
    bool behind = false;
    friend bool operator==(const LookPart&, const LookPart&) = default;
};

struct PlayerTunables {
    // The auto's body.
    int jumpHeight = 12;
    float mass = 1;
    float gravityScale = 5;
    // Each crash debris piece; light pieces fly further.
    float debrisMass = 0.5f;
    // Seconds the transformation effect plays before the auto moves on, and of the power-down blast.
    float transformationSeconds = 1;
    float blastSeconds = 0.5f;
    // Gadget bar: drain per segment and number of segments; where it sits in the world.
    float maxReduceRate = 100;
    int gadgetSegments = 5;
    Engine::Vector2 gadgetBarPosition{-4, 3.6f};
    // Reach of the magnet around the auto; the horn's area, centred ahead of the auto.
    float magnetRadius = 5;
    Engine::Vector2 hornSize{9, 4};
    Engine::Vector2 hornOffset{4.5f, 1};
    // Body outlines by index: 0 normal, 1 bird, 2 rocket, 3 jet, 4 unused, 5 taxi.
    std::vector<std::vector<Engine::Vector2>> collisionShapes;
    // Decorations of each look, by the look's sprite name; a look without an entry is its body alone.
    // Wheels among them turn with the road.
    std::map<std::string, std::vector<LookPart>> lookParts;
};

// The defaults above with the built-in outlines.
PlayerTunables DefaultPlayerTunables();

// Reads <assetsDir>/player.json and defines its sprites. A missing or unreadable file, or a bad
// value, logs a warning and keeps the default for what could not be read.
PlayerTunables LoadPlayerTunables(const std::string& assetsDir);

struct PlayerObjects {
    Engine::GameObject* autoObject = nullptr;
    Trundlo::Player* player = nullptr;
    Engine::Animator* transformationAnimator = nullptr;
    Trundlo::GadgetBar* gadgetBar = nullptr;
    Engine::GameObject* coinMagnet = nullptr;
    Engine::GameObject* horn = nullptr;
    Trundlo::CameraShake* cameraShake = nullptr;
};

// Builds the auto and its helpers as top-level objects and puts the camera shake on cameraObject.
// Meant to run inside a scene build; outside one the objects wake when this returns. Also turns off
// the layer pairs the magnet and horn triggers must not meet. Ground and sky limit are the world's.
PlayerObjects BuildPlayer(Engine::GameObject& cameraObject, const PlayerTunables& tunables);

}  // namespace Calvora::Scenes
