/*
 * Rebuilds one of the auto's looks from UI images, taking its parts from the registered player
 * values. Parts marked as behind are added before the body and the others after it, which decides
 * what covers what.
 */
#include "scenes/look_image.h"

#include "platform/render.h"
#include "scenes/game_scene.h"
#include "scenes/player_tunables.h"

namespace Calvora::Scenes {

LookImage BuildLookImage(Engine::GameObject& parent, const std::string& look, Engine::Vector2 center,
                         float scale, Engine::Vector2 anchor) {
    using namespace Engine::UI;
    LookImage out;
    const Engine::Sprite& bodySprite = Engine::Sprites::Get(look);
    const Engine::Vector2 bodySize{bodySprite.size.x * scale, bodySprite.size.y * scale};
    // Stands when the look has no "AutoWheel" part: half the body's height.
    out.wheelDrop = bodySize.y / 2;
    out.root = CreateElement(&parent, look, PlaceAt(anchor, center, bodySize));
    const auto& looks = GamePlayerTunables().lookParts;
    const auto parts = looks.find(look);
    const auto addPart = [&](const LookPart& part) {
        const Engine::Sprite& sprite = Engine::Sprites::Get(part.sprite);
        const Engine::Vector2 size{sprite.size.x * scale, sprite.size.y * scale};
        // Part positions count y upwards and the UI counts it downwards, hence the minus.
        Image* image =
            CreateImage(out.root, part.sprite,
                        PlaceAt({0.5f, 0.5f}, {part.at.x * scale, -part.at.y * scale}, size), part.sprite);
        image->raycastTarget = false;
        image->rotation = part.rotation;
        if (part.sprite == "AutoWheel" || part.sprite == "AutoWheelFar") out.wheels.push_back(image);
        if (part.sprite == "AutoWheel") {
            out.wheelRadius = size.y / 2;
            // A wheel at y = -0.5 with a scale of 80 and a radius of 20 pixels gives 40 + 20 = 60.
            out.wheelDrop = -part.at.y * scale + out.wheelRadius;
        }
    };
    // A look without listed parts is drawn as the bare body.
    if (parts != looks.end())
        for (const LookPart& part : parts->second)
            if (part.behind) addPart(part);
    Image* body = CreateImage(out.root, "Body", Stretched(), look);
    body->raycastTarget = false;
    if (parts != looks.end())
        for (const LookPart& part : parts->second)
            if (!part.behind) addPart(part);
    return out;
}

}  // namespace Calvora::Scenes
