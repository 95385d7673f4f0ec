// The sprite library read from data, and the sorting layers.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "platform/assets.h"
#include "platform/json_reader.h"
#include "platform/log.h"
#include "platform/render.h"

namespace Engine {

namespace {

struct Library {
    // Node-based maps: a reference from Get stays valid while entries are added or redefined.
    std::map<std::string, Sprite, std::less<>> sprites;
    std::map<std::string, Sprite, std::less<>> placeholders;
};

// Built on the first call, so code that runs during static initialisation in another source can
// already use the library.
Library& Lib() {
    static Library library;
    return library;
}

struct Layers {
    std::vector<std::string> names{"Default"};
    // Unknown layer names already reported, so that IndexOf, asked again for the same name, logs
    // it once.
    std::set<std::string, std::less<>> warned;
};

Layers& LayerList() {
    static Layers layers;
    return layers;
}

// Matches exactly, case included: "rect" is found, "Rect" is not. On a miss out keeps its value. A
// spelling added here also belongs in kShapeNames, the text a refused shape is reported with.
bool ShapeFromName(std::string_view name, SpriteShape& out) {
    static const std::pair<std::string_view, SpriteShape> kShapes[] = {
        {"none", SpriteShape::None},
        {"rect", SpriteShape::Rect},
        {"box", SpriteShape::Rect},
        {"roundrect", SpriteShape::RoundedRect},
        {"roundedrect", SpriteShape::RoundedRect},
        {"ellipse", SpriteShape::Ellipse},
        {"circle", SpriteShape::Ellipse},
        {"triangle", SpriteShape::Triangle},
        {"righttriangle", SpriteShape::RightTriangle},
        {"diamond", SpriteShape::Diamond},
        {"ring", SpriteShape::Ring},
        {"cloud", SpriteShape::Cloud},
        {"coin", SpriteShape::Coin},
        {"rickshaw", SpriteShape::Rickshaw},
        {"wheel", SpriteShape::Wheel},
    };
    for (const auto& [n, shape] : kShapes)
        if (n == name) {
            out = shape;
            return true;
        }
    return false;
}

// The digit's value from 0 to 15, or -1 for any other character, which ParseColor tests before it
// combines two digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr const char* kShapeNames =
    "one of none, rect, box, roundrect, roundedrect, ellipse, circle, triangle, righttriangle, diamond, "
    "ring, cloud, coin, rickshaw, wheel";
constexpr const char* kColorForm = "a colour #rrggbb or #rrggbbaa";

// One entry of the "sprites" section; fails with the problem at its path when it cannot be used.
Result<Sprite> ReadSprite(const std::string& name, const Json::Node& value) {
    if (!value.IsObject()) return Fail(value.Problem("an object"));
    Sprite out;
    out.name = name;
    out.shape = SpriteShape::Rect;
    if (const Json::Node shape = value["shape"]; shape.Present()) {
        auto text = shape.String();
        if (!text || !ShapeFromName(*text, out.shape)) return Fail(shape.Problem(kShapeNames));
    }
    for (auto [key, target] : {std::pair{"color", &out.color}, std::pair{"outline", &out.outline}}) {
        const Json::Node color = value[key];
        if (!color.Present()) continue;
        auto text = color.String();
        // A value that is not a string becomes a failed result too, so a wrong type and wrong
        // digits are both refused with the same message below.
        const Result<Color> parsed = text ? Sprites::ParseColor(*text) : Fail(std::string());
        if (!parsed) return Fail(color.Problem(kColorForm));
        *target = *parsed;
    }
    // Naming an outline colour is enough to get a visible outline. This has to come before the
    // loop that reads outlineWidth, so that a width given in the data replaces the default.
    if (value["outline"].Present()) out.outlineWidth = 0.05f;
    // Sizes beyond a float (1e300 reads as infinity) would reach the drawing code as such.
    if (const Json::Node size = value["size"]; size.Present()) {
        // One number makes a square: 2 gives 2 by 2, while [2, 1] gives width 2 and height 1. Zero
        // is accepted; a negative side fails both reads and refuses the sprite.
        if (auto side = size.Float(Json::Range::AtLeast(0))) {
            out.size = {*side, *side};
        } else if (auto pair = size.Floats(2, 2, Json::Range::AtLeast(0))) {
            out.size = {(*pair)[0], (*pair)[1]};
        } else {
            return Fail(size.Problem("a size [width, height] (or one number) from 0"));
        }
    }
    // Numbers out of range are pulled in, not refused: a radius of 0.9 becomes 0.5 and an
    // outlineWidth of -1 becomes 0. A value that is no number still refuses the whole sprite.
    for (auto [key, target, most] : {std::tuple{"outlineWidth", &out.outlineWidth, 1.0f},
                                     std::tuple{"radius", &out.cornerRadius, 0.5f}}) {
        const Json::Node number = value[key];
        if (!number.Present()) continue;
        auto read = number.Float();
        if (!read) return Fail(read.error());
        *target = std::clamp(*read, 0.0f, most);
    }
    return out;
}

}  // namespace

namespace Sprites {

Result<Color> ParseColor(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        return Fail("a colour is # and 6 or 8 hex digits");
    float channel[4] = {0, 0, 0, 1};
    // Each turn reads one pair of digits. "#ff8000" has 7 characters, so i runs from 0 to 2 and
    // gives 1, 128 / 255 (about 0.502) and 0, while alpha keeps its preset 1. With 9 characters a
    // fourth pair replaces the alpha.
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        const int hi = HexDigit(text[1 + i * 2]);
        const int lo = HexDigit(text[2 + i * 2]);
        if (hi < 0 || lo < 0) return Fail("a colour has only hex digits after its #");
        channel[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color{channel[0], channel[1], channel[2], channel[3]};
}

Result<int> LoadJson(std::string_view documentText, std::string_view source) {
    const Json::Document doc =
        Json::Document::Parse(source.empty() ? "sprite data" : std::string(source), documentText);
    // Only text that yields no root is a failure. A document without a "sprites" section is a
    // success with 0 sprites, through Load.
    if (!doc.Root().Present()) {
        Debug::LogWarning("Sprites not loaded: " + doc.Refusals().front());
        return Fail(doc.Refusals().front());
    }
    return Load(doc.Root()["sprites"]);
}

// Adds to what the library already holds: a name met again is redefined and the others stay. One
// bad entry is logged and left out without stopping the rest, and the result counts only those
// defined.
int Load(const Json::Node& section) {
    if (!section.Present()) return 0;
    if (!section.IsObject()) {
        Debug::LogWarning("Sprites not loaded: " + section.Problem("an object of sprites by name"));
        return 0;
    }
    int defined = 0;
    for (const std::string& name : section.Keys()) {
        Result<Sprite> sprite = ReadSprite(name, section[name]);
        if (!sprite) {
            Debug::LogWarning(sprite.error() + "; sprite '" + name + "' is skipped");
            continue;
        }
        Define(std::move(*sprite));
        ++defined;
    }
    return defined;
}

Result<int> LoadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Debug::LogWarning("Sprites not loaded: cannot read " + path.string());
        return Fail("cannot read " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return LoadJson(text.str());
}

Result<int> LoadDefault() {
    return LoadFile(Assets::Path("game.json"));
}

void Define(Sprite sprite) {
    Library& lib = Lib();
    lib.placeholders.erase(sprite.name);
    auto it = lib.sprites.find(sprite.name);
    if (it != lib.sprites.end())
        it->second = std::move(sprite);
    else
        lib.sprites.emplace(sprite.name, std::move(sprite));
}

bool Has(std::string_view name) {
    const Library& lib = Lib();
    return lib.sprites.find(name) != lib.sprites.end();
}

const Sprite& Get(std::string_view name) {
    Library& lib = Lib();
    if (auto it = lib.sprites.find(name); it != lib.sprites.end()) return it->second;
    if (auto it = lib.placeholders.find(name); it != lib.placeholders.end()) return it->second;
    Debug::LogWarning("Sprite '" + std::string(name) + "' is not defined; a placeholder is drawn");
    Sprite placeholder;
    placeholder.name = std::string(name);
    placeholder.shape = SpriteShape::Rect;
    placeholder.color = {1, 0, 1, 1};
    placeholder.size = {1, 1};
    placeholder.placeholder = true;
    return lib.placeholders.emplace(placeholder.name, std::move(placeholder)).first->second;
}

// Ends every reference that Get has handed out, so callers must not hold one across this call.
void Clear() {
    Lib().sprites.clear();
    Lib().placeholders.clear();
}

}  // namespace Sprites

namespace SortingLayers {

// A name's place in the list is its sorting index, 0 being furthest back. The record of reported
// names is emptied because it was made against the old list.
void Set(std::vector<std::string> backToFront) {
    Layers& layers = LayerList();
    layers.names = std::move(backToFront);
    layers.warned.clear();
}

const std::vector<std::string>& Names() {
    return LayerList().names;
}

// With the layers Back, Default, Front, the name "Front" gives 2, and an unknown "Fog" gives 1,
// the place of Default, with one warning. A list without Default falls back to 0, the rearmost
// layer.
int IndexOf(std::string_view name) {
    Layers& layers = LayerList();
    int fallback = 0;
    for (std::size_t i = 0; i < layers.names.size(); ++i) {
        if (layers.names[i] == name) return static_cast<int>(i);
        if (layers.names[i] == "Default") fallback = static_cast<int>(i);
    }
    if (layers.warned.find(name) == layers.warned.end()) {
        layers.warned.emplace(name);
        Debug::LogWarning("Sorting layer '" + std::string(name) + "' is not defined; drawn as Default");
    }
    return fallback;
}

}  // namespace SortingLayers

}  // namespace Engine
