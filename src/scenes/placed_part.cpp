/*
 * Turns one JSON object into a PlacedPart, checking the sprite name first and then x, y and rot,
 * and returning at the first value that is wrong.
 */
#include "scenes/placed_part.h"

#include <utility>

namespace Calvora::Scenes {

Engine::Result<PlacedPart> ReadPlacedPart(const Engine::Json::Node& part) {
    if (!part.IsObject()) return Engine::Fail(part.Problem("an object"));
    auto name = part["sprite"].String(true);
    if (!name) return Engine::Fail(name.error());
    PlacedPart placed;
    placed.sprite = std::move(*name);
    for (auto [key, target] :
         {std::pair{"x", &placed.at.x}, std::pair{"y", &placed.at.y}, std::pair{"rot", &placed.rotation}}) {
        // An absent key keeps the field's default; a present one must read as a number.
        if (!part[key].Present()) continue;
        auto value = part[key].Float();
        if (!value) return Engine::Fail(value.error());
        *target = *value;
    }
    return placed;
}

}  // namespace Calvora::Scenes
