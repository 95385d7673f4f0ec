#pragma once
// One of the auto's looks drawn in the UI: its body sprite with the look's decorations (wheels,
// wings, a gadget) in the same places as in the game, so the menu and the help pages show the
// auto the player drives.
#include <string>
#include <vector>

#include "platform/ui.h"

namespace Calvora::Scenes {

struct LookImage {
    Engine::GameObject* root = nullptr;  // sized to the body; decorations may stick out
    std::vector<Engine::UI::Image*> wheels;
    float wheelRadius = 0;  // reference pixels
    float wheelDrop = 0;    // from the body's centre down to the bottom of its wheels
};

// `look` is a body sprite name ("Auto", "AutoJet"...); `scale` is reference pixels per world unit.
LookImage BuildLookImage(Engine::GameObject& parent, const std::string& look, Engine::Vector2 center,
                         float scale, Engine::Vector2 anchor = {0.5f, 0.5f});

}  // namespace Calvora::Scenes
