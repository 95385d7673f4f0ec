// The sprite library read from data, and the sorting layers.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/assets.h"
#include "platform/log.h"
#include "platform/render.h"

namespace Engine {

namespace {

struct Library {
    // Node-based maps: a reference from Get stays valid while entries are added or redefined.
    std::map<std::string, Sprite, std::less<>> sprites;
    std::map<std::string, Sprite, std::less<>> placeholders;
};

Library& Lib() {
    static Library library;
    return library;
}

struct Layers {
    std::vector<std::string> names{"Default"};
    std::set<std::string, std::less<>> warned;
};

Layers& LayerList() {
    static Layers layers;
    return layers;
}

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

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One entry of the "sprites" section; false (with the reason) when it cannot be used.
bool ReadSprite(const std::string& name, const nlohmann::json& value, Sprite& out, std::string& why) {
    if (!value.is_object()) {
        why = "it is not an object";
        return false;
    }
    out = Sprite{};
    out.name = name;
    out.shape = SpriteShape::Rect;
    if (auto it = value.find("shape"); it != value.end()) {
        if (!it->is_string() || !ShapeFromName(it->get<std::string>(), out.shape)) {
            why = "its shape is unknown";
            return false;
        }
    }
    if (auto it = value.find("color"); it != value.end()) {
        if (!it->is_string() || !Sprites::ParseColor(it->get<std::string>(), out.color)) {
            why = "its color is not #rrggbb or #rrggbbaa";
            return false;
        }
    }
    if (auto it = value.find("size"); it != value.end()) {
        if (it->is_number()) {
            out.size = {it->get<float>(), it->get<float>()};
        } else if (it->is_array() && it->size() == 2 && (*it)[0].is_number() && (*it)[1].is_number()) {
            out.size = {(*it)[0].get<float>(), (*it)[1].get<float>()};
        } else {
            why = "its size is not [width, height]";
            return false;
        }
        // Sizes beyond a float (1e300 reads as infinity) would reach the drawing code as such.
        if (!(out.size.x >= 0 && out.size.y >= 0) || !std::isfinite(out.size.x) ||
            !std::isfinite(out.size.y)) {
            why = "its size is not two finite numbers from 0";
            return false;
        }
    }
    if (auto it = value.find("outline"); it != value.end()) {
        if (!it->is_string() || !Sprites::ParseColor(it->get<std::string>(), out.outline)) {
            why = "its outline is not #rrggbb or #rrggbbaa";
            return false;
        }
        out.outlineWidth = 0.05f;
    }
    if (auto it = value.find("outlineWidth"); it != value.end() && it->is_number())
        out.outlineWidth = std::clamp(it->get<float>(), 0.0f, 1.0f);
    if (auto it = value.find("radius"); it != value.end() && it->is_number())
        out.cornerRadius = std::clamp(it->get<float>(), 0.0f, 0.5f);
    return true;
}

}  // namespace

namespace Sprites {

bool ParseColor(std::string_view text, Color& out) {
    if (text.size() != 7 && text.size() != 9) return false;
    if (text[0] != '#') return false;
    float channel[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        const int hi = HexDigit(text[1 + i * 2]);
        const int lo = HexDigit(text[2 + i * 2]);
        if (hi < 0 || lo < 0) return false;
        channel[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {channel[0], channel[1], channel[2], channel[3]};
    return true;
}

int LoadJson(std::string_view documentText, std::string_view source) {
    const std::string from = source.empty() ? std::string() : std::string(source) + ": ";
    const nlohmann::json doc = nlohmann::json::parse(documentText, nullptr, false);
    if (doc.is_discarded()) {
        Debug::LogWarning(from + "Sprites not loaded: the document is not valid JSON");
        return -1;
    }
    if (!doc.is_object()) return 0;
    auto section = doc.find("sprites");
    if (section == doc.end()) return 0;
    if (!section->is_object()) {
        Debug::LogWarning(from + "Sprites not loaded: \"sprites\" is not an object");
        return 0;
    }
    int defined = 0;
    for (auto it = section->begin(); it != section->end(); ++it) {
        Sprite sprite;
        std::string why;
        if (!ReadSprite(it.key(), it.value(), sprite, why)) {
            Debug::LogWarning(from + "Sprite '" + it.key() + "' skipped: " + why);
            continue;
        }
        Define(std::move(sprite));
        ++defined;
    }
    return defined;
}

int LoadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Debug::LogWarning("Sprites not loaded: cannot read " + path.string());
        return -1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return LoadJson(text.str());
}

int LoadDefault() {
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

void Clear() {
    Lib().sprites.clear();
    Lib().placeholders.clear();
}

}  // namespace Sprites

namespace SortingLayers {

void Set(std::vector<std::string> backToFront) {
    Layers& layers = LayerList();
    layers.names = std::move(backToFront);
    layers.warned.clear();
}

const std::vector<std::string>& Names() {
    return LayerList().names;
}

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
