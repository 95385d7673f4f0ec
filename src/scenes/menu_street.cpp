#include "scenes/menu_street.h"

#include <cmath>
#include <numbers>

#include "platform/time.h"
#include "scenes/game_scene.h"
#include "scenes/player_tunables.h"

namespace Calvora::Scenes {

namespace {
using Engine::Vector2;

// Reference pixels per world unit of the auto's look.
constexpr float kLookScale = 80;
constexpr float kSidewalk = 22;
constexpr int kDashes = 8;
constexpr float kBounce = 3;

Engine::UI::RectTransform* Span(Engine::GameObject& object, Vector2 min, Vector2 max) {
    auto* rect = object.GetComponent<Engine::UI::RectTransform>();
    rect->anchorMin = min;
    rect->anchorMax = max;
    rect->sizeDelta = {0, 0};
    rect->anchoredPosition = {0, 0};
    return rect;
}
}  // namespace

void MenuStreet::Update() {
    if (!vehicle) return;
    const auto* street = gameObject().GetComponent<Engine::UI::RectTransform>();
    const Engine::UI::Rect r = street ? street->ScreenRect() : Engine::UI::Rect{};
    const float scale = Engine::UI::CanvasScale();
    const float width = scale > 0 ? r.width / scale : Engine::UI::kReferenceWidth;
    driven += speed * Engine::Time::UnscaledDeltaTime();
    const float lap = width + 2 * margin;
    if (driven > lap) driven = std::fmod(driven, lap);
    vehicle->anchoredPosition = {driven - margin, rideHeight - kBounce * std::fabs(std::sin(driven / 40))};
    const float degrees = driven / wheelRadius * 180 / std::numbers::pi_v<float>;
    for (Engine::UI::Image* wheel : wheels)
        if (wheel) wheel->rotation = -degrees;
}

MenuStreet* BuildMenuStreet(Engine::GameObject& parent, float height, float bottomInset) {
    using namespace Engine::UI;
    Engine::GameObject* street = CreateElement(&parent, "Street", Stretched());
    auto* rect = street->GetComponent<RectTransform>();
    rect->anchorMin = {0, 1};
    rect->anchorMax = {1, 1};
    rect->pivot = {0.5f, 1};
    rect->sizeDelta = {0, height};
    rect->anchoredPosition = {0, -bottomInset};
    const float sidewalk = kSidewalk / height;
    Span(CreateImage(street, "Sidewalk", Stretched(), "", {0.78f, 0.75f, 0.68f, 1})->gameObject(), {0, 0},
         {1, sidewalk});
    Image* road = CreateImage(street, "Road", Stretched(), "", {0.22f, 0.23f, 0.26f, 1});
    Span(road->gameObject(), {0, sidewalk}, {1, 1});
    for (int i = 0; i < kDashes; ++i) {
        const float x = (static_cast<float>(i) + 0.5f) / kDashes;
        Span(CreateImage(&road->gameObject(), "Dash", Stretched(), "", {0.95f, 0.95f, 0.9f, 1})->gameObject(),
             {x - 0.03f, 0.3f}, {x + 0.03f, 0.38f});
    }

    auto* drive = street->AddComponent<MenuStreet>();
    // The auto's centre rides so that its wheels sit on the road's middle.
    const auto& parts = GamePlayerTunables().lookParts;
    const auto look = parts.find("Auto");
    const Engine::Sprite& bodySprite = Engine::Sprites::Get("Auto");
    const Vector2 bodySize{bodySprite.size.x * kLookScale, bodySprite.size.y * kLookScale};
    float wheelDrop = bodySize.y / 2;
    if (look != parts.end())
        for (const LookPart& part : look->second)
            if (part.sprite == "AutoWheel") wheelDrop = -part.at.y * kLookScale + drive->wheelRadius;
    const float lane = kSidewalk + (height - kSidewalk) * 0.8f;
    drive->rideHeight = lane - wheelDrop;
    Engine::GameObject* vehicle =
        CreateElement(street, "Auto", PlaceAt({0, 0}, {0, drive->rideHeight}, bodySize, {0.5f, 0.5f}));
    drive->vehicle = vehicle->GetComponent<RectTransform>();
    const auto addPart = [&](const LookPart& part) {
        const Engine::Sprite& sprite = Engine::Sprites::Get(part.sprite);
        const Vector2 size{sprite.size.x * kLookScale, sprite.size.y * kLookScale};
        Image* image = CreateImage(
            vehicle, part.sprite,
            PlaceAt({0.5f, 0.5f}, {part.at.x * kLookScale, -part.at.y * kLookScale}, size), part.sprite);
        image->raycastTarget = false;
        image->rotation = part.rotation;
        if (part.sprite == "AutoWheel" || part.sprite == "AutoWheelFar") drive->wheels.push_back(image);
    };
    if (look != parts.end())
        for (const LookPart& part : look->second)
            if (part.behind) addPart(part);
    Image* body = CreateImage(vehicle, "Body", Stretched(), "Auto");
    body->raycastTarget = false;
    if (look != parts.end())
        for (const LookPart& part : look->second)
            if (!part.behind) addPart(part);
    return drive;
}

}  // namespace Calvora::Scenes
