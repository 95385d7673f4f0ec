#pragma once
// The main menu's street: the auto, in its normal look, drives across the road under the menu
// and comes round again, its wheels turning and its body bouncing a little. It runs on unscaled
// time, so it drives whatever the game's time scale.
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace Calvora::Scenes {

class MenuStreet : public Engine::Component {
public:
    // Settings.
    Engine::UI::RectTransform* vehicle = nullptr;  // moved along the street, centred on the road
    std::vector<Engine::UI::Image*> wheels;
    float speed = 360;       // reference pixels per second
    float wheelRadius = 17;  // reference pixels
    float margin = 200;      // how far past either edge of the street the auto goes before it comes round
    float rideHeight = 0;    // where the auto's centre sits on the street, at rest

    void Update() override;

    float Driven() const { return driven; }

private:
    // Starts in view, a little way in from the left.
    float driven = 500;
};

// Builds the street along the bottom of `parent`, above `bottomInset` reference pixels.
MenuStreet* BuildMenuStreet(Engine::GameObject& parent, float height, float bottomInset);

}  // namespace Calvora::Scenes
