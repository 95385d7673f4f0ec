/*
 * Lays out a strip of sidewalk, road and dashes from plain UI images and drives one look image
 * across it, lap after lap. BuildMenuStreet builds the strip once and hands the vehicle, its
 * wheels and its resting height to a MenuStreet component. From then on Update works out position,
 * bounce and wheel angle from the single distance `driven`, so the three stay in step.
 */
#include "scenes/menu_street.h"

#include <cmath>
#include <numbers>

#include "platform/time.h"
#include "scenes/look_image.h"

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
    // Without a canvas scale the reference width stands in, which also avoids dividing by zero.
    const float width = scale > 0 ? r.width / scale : Engine::UI::kReferenceWidth;
    driven += speed * Engine::Time::UnscaledDeltaTime();
    const float lap = width + 2 * margin;
    // fmod keeps the overshoot, even after a frame that covers several laps: with a width of 1000
    // and a margin of 200 a lap is 1400, so 1420 becomes 20, drawn at x = -180.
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
    // y counts downward here: anchor and pivot 1 are the bottom edge, and the negative offset
    // lifts the strip off it.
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
    const float lane = kSidewalk + (height - kSidewalk) * 0.8f;
    const LookImage vehicle = BuildLookImage(*street, "Auto", {0, lane}, kLookScale, {0, 0});
    // The auto's centre rides so that its wheels sit on the lane.
    drive->rideHeight = lane - vehicle.wheelDrop;
    drive->vehicle = vehicle.root->GetComponent<RectTransform>();
    drive->vehicle->anchoredPosition = {0, drive->rideHeight};
    drive->wheels = vehicle.wheels;
    // Update divides by the radius, so a look that reports none keeps the default.
    if (vehicle.wheelRadius > 0) drive->wheelRadius = vehicle.wheelRadius;
    return drive;
}

}  // namespace Calvora::Scenes
