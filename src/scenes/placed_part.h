#pragma once
// Reading a drawn part of a look from the data files: a sprite name and where it sits.
#include <string>

#include "platform/json_reader.h"
#include "platform/math.h"

namespace Calvora::Scenes {

// Reads {"sprite": name, "x": .., "y": .., "rot": degrees} (all but the sprite optional) into the
// out-values; answers the first problem found, or an empty text when the part is sound.
std::string ReadPlacedPart(const Engine::Json::Node& part, std::string& sprite, Engine::Vector2& at,
                           float& rotation);

}  // namespace Calvora::Scenes
