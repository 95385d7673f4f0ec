#pragma once
// Scene data of the auto: its body and outlines, looks, effects, debris, gadget bar, the magnet and
// horn triggers, and the camera shake, from the tunables of assets/player.json.
#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "scenes/player_tunables.h"

namespace Engine {
class Animator;
}

namespace Calvora::Trundlo {
class CameraShake;
class GadgetBar;
class Player;
}  // namespace Calvora::Trundlo

namespace Calvora::Scenes {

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
