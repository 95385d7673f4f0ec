#include "scenes/placed_part.h"

#include <utility>

namespace Calvora::Scenes {

std::string ReadPlacedPart(const Engine::Json::Node& part, std::string& sprite, Engine::Vector2& at,
                           float& rotation) {
    if (!part.IsObject()) return part.Problem("an object");
    auto name = part["sprite"].String(true);
    if (!name) return name.error();
    sprite = *name;
    for (auto [key, target] : {std::pair{"x", &at.x}, std::pair{"y", &at.y}, std::pair{"rot", &rotation}}) {
        if (!part[key].Present()) continue;
        auto value = part[key].Float();
        if (!value) return value.error();
        *target = *value;
    }
    return {};
}

}  // namespace Calvora::Scenes
