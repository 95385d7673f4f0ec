/*
 * Builds an icon as a stack of flat child images over the UI image it is given. DrawIcon blanks
 * that image and picks a list of parts; Add turns each part into a child anchored to fractions of
 * the parent's rect. Parts later in a list cover earlier ones, so their order matters.
 */
#include "scenes/icons.h"

#include <initializer_list>

namespace Calvora::Scenes {

namespace {
using Engine::Color;
using Engine::Vector2;

// One shape: its centre and size as fractions of the icon's rect (0,0 top left).
struct Part {
    const char* sprite;  // empty: a plain rectangle
    Vector2 center;
    Vector2 size;
    Color color;
};

constexpr Color kInk{0.16f, 0.13f, 0.12f, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kGold{1, 0.78f, 0.2f, 1};
constexpr Color kGoldDark{0.85f, 0.55f, 0.05f, 1};
constexpr Color kRed{0.93f, 0.3f, 0.27f, 1};
constexpr Color kPink{1, 0.31f, 0.5f, 1};
constexpr Color kBlue{0.25f, 0.55f, 0.95f, 1};

void Add(Engine::UI::Image& image, std::initializer_list<Part> parts) {
    for (const Part& part : parts) {
        Engine::UI::Image* shape = Engine::UI::CreateImage(&image.gameObject(), "Part",
                                                           Engine::UI::Stretched(), part.sprite, part.color);
        // Keeps the parts from taking clicks meant for what lies under them.
        shape->raycastTarget = false;
        auto* rect = shape->gameObject().GetComponent<Engine::UI::RectTransform>();
        // Centre and size become two corners: (0.5, 0.55) with (0.62, 0.8) spans 0.19 to 0.81
        // across and 0.15 to 0.95 down.
        rect->anchorMin = {part.center.x - part.size.x / 2, part.center.y - part.size.y / 2};
        rect->anchorMax = {part.center.x + part.size.x / 2, part.center.y + part.size.y / 2};
        // With no extra size or offset the part fills its anchors exactly, whatever size the icon
        // has.
        rect->sizeDelta = {0, 0};
        rect->anchoredPosition = {0, 0};
    }
}
}  // namespace

void DrawIcon(Engine::UI::Image& image, Icon icon) {
    // Only the image's own picture is cleared; parts from an earlier call stay, so give an image
    // one icon.
    image.sprite.clear();
    image.color = {0, 0, 0, 0};
    switch (icon) {
        case Icon::Distance:  // a milestone by the road
            Add(image, {{"ShapeRound", {0.5f, 0.55f}, {0.62f, 0.8f}, kWhite},
                        {"ShapeRound", {0.5f, 0.3f}, {0.62f, 0.3f}, kGoldDark},
                        {"", {0.5f, 0.62f}, {0.36f, 0.08f}, kInk},
                        {"", {0.5f, 0.76f}, {0.36f, 0.08f}, kInk},
                        {"", {0.5f, 0.95f}, {0.9f, 0.08f}, kInk}});
            break;
        case Icon::Score:  // a medal on its ribbon
            // The inner disc is 0.18 smaller than the outer one, which leaves a darker rim of 0.09
            // all round.
            Add(image, {{"ShapeTriangle", {0.36f, 0.3f}, {0.3f, 0.6f}, kBlue},
                        {"ShapeTriangle", {0.64f, 0.3f}, {0.3f, 0.6f}, kRed},
                        {"ShapeEllipse", {0.5f, 0.64f}, {0.64f, 0.64f}, kGoldDark},
                        {"ShapeEllipse", {0.5f, 0.64f}, {0.46f, 0.46f}, kGold}});
            break;
        case Icon::Best:  // a trophy
            // The cup spans 0.2 to 0.8 and hides the inner half of both rings, so what is left
            // looks like handles.
            Add(image, {{"ShapeRing", {0.2f, 0.36f}, {0.3f, 0.34f}, kGoldDark},
                        {"ShapeRing", {0.8f, 0.36f}, {0.3f, 0.34f}, kGoldDark},
                        {"ShapeRound", {0.5f, 0.34f}, {0.6f, 0.5f}, kGold},
                        {"", {0.5f, 0.68f}, {0.14f, 0.2f}, kGoldDark},
                        {"ShapeRound", {0.5f, 0.86f}, {0.56f, 0.16f}, kGoldDark}});
            break;
        case Icon::FinishFlag:  // a chequered flag on its pole
            // The cloth is a grid of four columns and three rows. Only the six dark squares are
            // drawn; the white ones are the cloth showing through.
            Add(image, {{"", {0.14f, 0.5f}, {0.08f, 0.96f}, kInk},
                        {"", {0.55f, 0.3f}, {0.74f, 0.48f}, kWhite},
                        {"", {0.27f, 0.14f}, {0.18f, 0.16f}, kInk},
                        {"", {0.64f, 0.14f}, {0.18f, 0.16f}, kInk},
                        {"", {0.46f, 0.3f}, {0.18f, 0.16f}, kInk},
                        {"", {0.83f, 0.3f}, {0.18f, 0.16f}, kInk},
                        {"", {0.27f, 0.46f}, {0.18f, 0.16f}, kInk},
                        {"", {0.64f, 0.46f}, {0.18f, 0.16f}, kInk}});
            break;
        case Icon::Heart:
            // Two circles make the lobes and the diamond the point below; one shared pink hides
            // the joins.
            Add(image, {{"ShapeEllipse", {0.3f, 0.36f}, {0.48f, 0.48f}, kPink},
                        {"ShapeEllipse", {0.7f, 0.36f}, {0.48f, 0.48f}, kPink},
                        {"ShapeDiamond", {0.5f, 0.54f}, {0.86f, 0.84f}, kPink},
                        {"ShapeEllipse", {0.32f, 0.32f}, {0.14f, 0.14f}, {1, 1, 1, 0.7f}}});
            break;
    }
}

}  // namespace Calvora::Scenes
