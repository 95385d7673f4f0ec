#pragma once
// What the world looks like: sprites (flat vector shapes described by data), the renderers that
// place them in the world, world-space text, and the sorting layers that order them.
//
// Draw order, back to front: sorting layer index, then sortingOrder, then creation order.
// Every active, enabled renderer is drawn through the main camera once per frame (frame stage 7).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/result.h"

namespace Engine {

namespace Json {
class Node;
}

enum class SpriteShape {
    None,           // draws nothing; an empty sprite slot
    Rect,           // filled rectangle
    RoundedRect,    // rectangle with corners rounded by cornerRadius
    Ellipse,        // a circle when width equals height
    Triangle,       // apex at the top centre
    RightTriangle,  // right angle at the bottom right; flipX mirrors it
    Diamond,        // corners at the edge midpoints
    Ring,           // an ellipse outline of outlineWidth (defaults to a tenth of the smaller side)
    Cloud,          // composite: three overlapping ellipses over a rounded base
    Coin,           // composite: a disc with a darker inner disc and a light glint
    Rickshaw,       // composite: an auto-rickshaw seen from the side, its body in colour, its
                    // canopy and trim in outline (wheels are sprites of their own)
    Wheel,          // composite: a tyre in colour, a rim in outline and two crossed spokes
};

// A flat look described by data. Its size is in world units at scale 1 and it is centred on its
// object's position.
struct Sprite {
    std::string name{};
    SpriteShape shape = SpriteShape::None;
    Color color{1, 1, 1, 1};
    Vector2 size{1, 1};
    // Drawn inside the edge when outlineWidth > 0.
    Color outline{0, 0, 0, 1};
    float outlineWidth = 0;  // world units
    // RoundedRect corner radius as a fraction of the smaller side (0 to 0.5).
    float cornerRadius = 0.2f;
    // True for the stand-in returned for a name the library does not know.
    bool placeholder = false;

    friend bool operator==(const Sprite&, const Sprite&) = default;
};

// The sprite library, filled from data. Process-wide; loading again replaces entries by name.
namespace Sprites {
// Reads the "sprites" object of a JSON document: {name: {"shape": "rect", "color": "#rrggbb[aa]",
// "size": [w, h], "outline": "#rrggbb[aa]", "outlineWidth": w, "radius": r}}. Shapes: rect,
// roundrect, ellipse (or circle), triangle, righttriangle, diamond, ring, cloud, coin, rickshaw,
// wheel. A bad entry
// is skipped with a warning, which starts with `source` (the file's name) when given. Answers the
// number of sprites defined; fails (with a warning) when the text is not JSON.
Result<int> LoadJson(std::string_view documentText, std::string_view source = {});
// The same from the "sprites" object of a document already read, so it is not parsed again; its
// warnings start with that document's name.
int Load(const Json::Node& sprites);
// LoadJson on a file's contents; fails (with a warning) when it cannot be read or parsed.
Result<int> LoadFile(const std::filesystem::path& path);
// Loads assets/game.json from the installed assets folder.
Result<int> LoadDefault();
void Define(Sprite sprite);
bool Has(std::string_view name);
// A known sprite, or a magenta placeholder of that name (one warning per unknown name).
const Sprite& Get(std::string_view name);
void Clear();
// Parses "#rrggbb" or "#rrggbbaa".
Result<Color> ParseColor(std::string_view text);
}  // namespace Sprites

// Sorting layers, back to front. Set by scene data; defaults to the single layer "Default". An
// unknown name sorts as "Default" (with one warning per name).
namespace SortingLayers {
void Set(std::vector<std::string> backToFront);
const std::vector<std::string>& Names();
int IndexOf(std::string_view name);
}  // namespace SortingLayers

// The drawn frame in pixels (origin top left, y down), seen through the main camera. Without a
// renderer the frame is taken as 720 pixels high at the camera's aspect.
namespace Screen {
int Width();
int Height();
Vector2 WorldToScreen(Vector3 world);
Vector3 ScreenToWorld(Vector2 screen);
}  // namespace Screen

// An axis-aligned box in world space.
struct Bounds {
    Vector3 center{};
    Vector3 size{};
    Vector3 extents{};  // half the size
    Vector3 Min() const { return center - extents; }
    Vector3 Max() const { return center + extents; }
};

// Something drawn in the world, ordered by its sorting layer and order.
class Renderer : public Component {
public:
    std::string sortingLayerName = "Default";
    int sortingOrder = 0;
};

class SpriteRenderer final : public Renderer {
public:
    SpriteRenderer() = default;
    explicit SpriteRenderer(Sprite s) : sprite(std::move(s)) {}

    Sprite sprite;
    // Multiplies the sprite's colour; its alpha fades the whole sprite.
    Color color{1, 1, 1, 1};
    bool flipX = false;
    bool flipY = false;

    // The world box around the sprite: its size times the object's lossy scale, turned with the
    // object's rotation. Zero size for an empty sprite.
    Engine::Bounds Bounds() const;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

// Text drawn in the world at its object's position; '\n' breaks lines. The anchor says which point of
// the text block sits on the position, and also aligns the lines (left, centre, right).
class TextMesh : public Renderer {
public:
    std::string text;
    Color color{1, 1, 1, 1};
    // Height of one line in world units, before the object's scale.
    float characterSize = 1;
    TextAnchor anchor = TextAnchor::MiddleCenter;
    bool bold = false;
};

}  // namespace Engine
