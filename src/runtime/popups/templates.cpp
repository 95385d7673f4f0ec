// Popup templates and navigation routes: registries and their JSON form.
#include "runtime/popups/templates.h"

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "platform/log.h"
#include "platform/render.h"

namespace Engine::Popups {

namespace {

using Json = nlohmann::json;

struct Registry {
    std::map<std::string, PopupTemplate, std::less<>> templates;
    // Code-built content by name, kept apart so that reloading the data keeps it.
    std::map<std::string, std::function<void(GameObject&)>, std::less<>> contents;
};

Registry& R() {
    static Registry registry;
    return registry;
}

Vector2 Pair(const Json& j, const char* key, Vector2 fallback) {
    if (!j.contains(key)) return fallback;
    const Json& v = j.at(key);
    if (!v.is_array() || v.size() != 2) throw std::invalid_argument(std::string(key) + " must be [x, y]");
    const Vector2 pair{v.at(0).get<float>(), v.at(1).get<float>()};
    if (!std::isfinite(pair.x) || !std::isfinite(pair.y))
        throw std::invalid_argument(std::string(key) + " must be two finite numbers");
    return pair;
}

Color ColorOf(const Json& j, const char* key, Color fallback) {
    if (!j.contains(key)) return fallback;
    Color c = fallback;
    if (!Sprites::ParseColor(j.at(key).get<std::string>(), c))
        throw std::invalid_argument(std::string(key) + " is not #rrggbb or #rrggbbaa");
    return c;
}

TextAnchor AlignOf(const Json& j, TextAnchor fallback) {
    if (!j.contains("align")) return fallback;
    static const std::map<std::string, TextAnchor, std::less<>> names = {
        {"upperleft", TextAnchor::UpperLeft},   {"upper", TextAnchor::UpperCenter},
        {"upperright", TextAnchor::UpperRight}, {"left", TextAnchor::MiddleLeft},
        {"center", TextAnchor::MiddleCenter},   {"right", TextAnchor::MiddleRight},
        {"lowerleft", TextAnchor::LowerLeft},   {"lower", TextAnchor::LowerCenter},
        {"lowerright", TextAnchor::LowerRight}};
    const std::string name = j.at("align").get<std::string>();
    auto it = names.find(name);
    if (it == names.end()) throw std::invalid_argument("unknown align '" + name + "'");
    return it->second;
}

UI::Placement PlacementOf(const Json& j, UI::Placement p) {
    p.anchor = Pair(j, "anchor", p.anchor);
    p.position = Pair(j, "position", p.position);
    p.size = Pair(j, "size", p.size);
    p.pivot = Pair(j, "pivot", p.pivot);
    p.stretch = j.value("stretch", p.stretch);
    return p;
}

std::string StringOf(const Json& j, const char* key, const std::string& fallback = {}) {
    return j.contains(key) ? j.at(key).get<std::string>() : fallback;
}

const Json& ListOf(const Json& j, const char* key) {
    static const Json empty = Json::array();
    if (!j.contains(key)) return empty;
    if (!j.at(key).is_array()) throw std::invalid_argument(std::string(key) + " must be a list");
    return j.at(key);
}

PopupTemplate TemplateOf(const std::string& name, const Json& j) {
    if (!j.is_object()) throw std::invalid_argument("not an object");
    PopupTemplate t;
    t.name = name;
    t.size = Pair(j, "size", t.size);
    t.sprite = StringOf(j, "sprite");
    t.color = ColorOf(j, "color", t.color);
    t.modal = j.value("modal", t.modal);
    t.backdrop = ColorOf(j, "backdrop", t.backdrop);
    t.hideOnBack = j.value("hideOnBack", t.hideOnBack);
    t.exclusive = j.value("exclusive", t.exclusive);
    for (const Json& e : ListOf(j, "images")) {
        ImageDef d;
        d.name = StringOf(e, "name", "Image" + std::to_string(t.images.size()));
        d.sprite = StringOf(e, "sprite");
        d.placement = PlacementOf(e, d.placement);
        d.color = ColorOf(e, "color", d.color);
        d.active = e.value("active", d.active);
        t.images.push_back(std::move(d));
    }
    for (const Json& e : ListOf(j, "labels")) {
        LabelDef d;
        d.name = StringOf(e, "name", "Label" + std::to_string(t.labels.size()));
        d.text = StringOf(e, "text");
        d.placement = PlacementOf(e, d.placement);
        d.fontSize = e.value("fontSize", d.fontSize);
        d.color = ColorOf(e, "color", d.color);
        d.alignment = AlignOf(e, d.alignment);
        d.bold = e.value("bold", d.bold);
        t.labels.push_back(std::move(d));
    }
    for (const Json& e : ListOf(j, "buttons")) {
        ButtonDef d;
        d.name = StringOf(e, "name", "Button" + std::to_string(t.buttons.size()));
        d.label = StringOf(e, "label");
        d.sprite = StringOf(e, "sprite");
        d.placement = PlacementOf(e, d.placement);
        d.color = ColorOf(e, "color", d.color);
        d.labelColor = ColorOf(e, "labelColor", d.labelColor);
        d.fontSize = e.value("fontSize", d.fontSize);
        d.hidesPopup = e.value("hidesPopup", d.hidesPopup);
        d.active = e.value("active", d.active);
        t.buttons.push_back(std::move(d));
    }
    return t;
}

std::optional<Json> Parse(std::string_view text, const std::string& what) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        Debug::LogWarning(what + " data is not JSON: " + e.what());
        return std::nullopt;
    }
}

}  // namespace

void Register(PopupTemplate popupTemplate) {
    Registry& r = R();
    if (!popupTemplate.content)
        if (auto it = r.contents.find(popupTemplate.name); it != r.contents.end())
            popupTemplate.content = it->second;
    std::string name = popupTemplate.name;
    r.templates.insert_or_assign(std::move(name), std::move(popupTemplate));
}

void SetContent(const std::string& name, std::function<void(GameObject& panel)> build) {
    Registry& r = R();
    r.contents[name] = build;
    if (auto it = r.templates.find(name); it != r.templates.end()) it->second.content = std::move(build);
}

bool IsRegistered(std::string_view name) {
    return R().templates.count(name) != 0;
}

void ClearTemplates() {
    R().templates.clear();
    R().contents.clear();
}

const PopupTemplate* FindTemplate(std::string_view name) {
    auto it = R().templates.find(name);
    return it == R().templates.end() ? nullptr : &it->second;
}

int LoadJson(std::string_view documentText, std::string_view source) {
    const std::string from = source.empty() ? std::string() : std::string(source) + ": ";
    const std::optional<Json> doc = Parse(documentText, from + "Popup");
    if (!doc) return -1;
    if (!doc->is_object() || !doc->contains("popups")) return 0;
    const Json& popups = doc->at("popups");
    if (!popups.is_object()) {
        Debug::LogWarning(from + "\"popups\" must be an object");
        return 0;
    }
    int count = 0;
    for (auto it = popups.begin(); it != popups.end(); ++it) {
        try {
            Register(TemplateOf(it.key(), it.value()));
            ++count;
        } catch (const std::exception& e) {
            Debug::LogWarning(from + "Popup '" + it.key() + "' skipped: " + e.what());
        }
    }
    return count;
}

int LoadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Debug::LogWarning("Popup data not read from " + path.string());
        return -1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return LoadJson(text.str());
}

}  // namespace Engine::Popups

namespace Engine::Navigation {

namespace {
std::map<std::string, Route, std::less<>>& Routes() {
    static std::map<std::string, Route, std::less<>> routes;
    return routes;
}

std::vector<std::string> Names(const nlohmann::json& j, const char* key) {
    std::vector<std::string> out;
    if (!j.contains(key)) return out;
    if (!j.at(key).is_array()) throw std::invalid_argument(std::string(key) + " must be a list");
    for (const auto& v : j.at(key)) out.push_back(v.get<std::string>());
    return out;
}
}  // namespace

void Define(std::string event, Route route) {
    Routes().insert_or_assign(std::move(event), std::move(route));
}

bool IsDefined(std::string_view event) {
    return Routes().count(event) != 0;
}

void ClearRoutes() {
    Routes().clear();
}

const Route* FindRoute(std::string_view event) {
    auto it = Routes().find(event);
    return it == Routes().end() ? nullptr : &it->second;
}

int LoadJson(std::string_view documentText, std::string_view source) {
    const std::string from = source.empty() ? std::string() : std::string(source) + ": ";
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(documentText);
    } catch (const nlohmann::json::exception& e) {
        Debug::LogWarning(from + std::string("Navigation data is not JSON: ") + e.what());
        return -1;
    }
    if (!doc.is_object() || !doc.contains("navigation") || !doc.at("navigation").is_object()) return 0;
    int count = 0;
    for (auto it = doc.at("navigation").begin(); it != doc.at("navigation").end(); ++it) {
        try {
            if (!it.value().is_object()) throw std::invalid_argument("not an object");
            Route r;
            r.hide = Names(it.value(), "hide");
            r.show = Names(it.value(), "show");
            r.hidePopups = Names(it.value(), "hidePopups");
            r.showPopups = Names(it.value(), "showPopups");
            Define(it.key(), std::move(r));
            ++count;
        } catch (const std::exception& e) {
            Debug::LogWarning(from + "Navigation event '" + it.key() + "' skipped: " + e.what());
        }
    }
    return count;
}

}  // namespace Engine::Navigation
