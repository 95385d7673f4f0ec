#pragma once
// The auto's tunables, read from assets/player.json: its body, the transformation's timing, the
// gadget bar, the magnet and horn reach, the body outlines and the looks' decorations. A setting of
// the wrong kind or out of range refuses the file; a bad outline table or a bad look part is dropped
// with a problem naming it, and the built-in value stands in.
#include <map>
#include <string>
#include <vector>

#include "platform/math.h"

namespace Engine::Json {
class Document;
}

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

// The file's values over the built-in ones, its sprites defined; problems go to `file`.
PlayerTunables ReadPlayerTunables(Engine::Json::Document& file);
// Reads <assetsDir>/player.json the same way and logs each problem as an error.
PlayerTunables LoadPlayerTunables(const std::string& assetsDir);

}  // namespace Calvora::Scenes
