#pragma once
// Reading a drawn part of a look from the data files: a sprite name and where it sits.
#include <string>

#include "platform/json_reader.h"
#include "platform/math.h"
#include "platform/result.h"

namespace Calvora::Scenes {

struct PlacedPart {
    std::string sprite;
    Engine::Vector2 at;
    float rotation = 0;  // degrees
};

// Reads {"sprite": name, "x": .., "y": .., "rot": degrees} (all but the sprite optional, 0 when
// absent); fails with the first problem found.
Engine::Result<PlacedPart> ReadPlacedPart(const Engine::Json::Node& part);

}  // namespace Calvora::Scenes
