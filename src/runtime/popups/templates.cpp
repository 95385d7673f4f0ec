// Popup templates and navigation routes: registries and their JSON form.
#include "runtime/popups/templates.h"

#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/json_reader.h"
#include "platform/log.h"
#include "platform/render.h"

namespace Engine::Popups {

namespace {

// The transparent std::less<> lets both maps be searched with a string_view without building a
// std::string. Map nodes do not move, so a pointer to one template survives the registration of
// others.
struct Registry {
    std::map<std::string, PopupTemplate, std::less<>> templates;
    // Code-built content by name, kept apart so that reloading the data keeps it.
    std::map<std::string, std::function<void(GameObject&)>, std::less<>> contents;
};

// Built on the first call, so templates can be registered from static initialisers in other source
// files, whatever order those run in.
Registry& R() {
    static Registry registry;
    return registry;
}

// A value the template cannot use: the whole popup is skipped with the problem at its path.
struct Unusable {
    std::string problem;
};

// Unwraps a read or throws its error text, so the readers below can return plain values. The throw
// is caught once per popup, in LoadJson and ReadTemplates, which is why one bad member costs the
// whole popup.
template <class T>
T Need(Result<T> read) {
    if (!read) throw Unusable{read.error()};
    return std::move(*read);
}

// Only an absent key gives the fallback; a value that is present but wrong throws. Indexing
// pair[0] and pair[1] relies on the 2, 2 bounds passed to Floats.
Vector2 Pair(const Json::Node& j, const char* key, Vector2 fallback) {
    if (!j[key].Present()) return fallback;
    const std::vector<float> pair = Need(j[key].Floats(2, 2));
    return {pair[0], pair[1]};
}

Color ColorOf(const Json::Node& j, const char* key, Color fallback) {
    if (!j[key].Present()) return fallback;
    const auto text = j[key].String();
    // A value that is not a string takes the empty Fail, so it ends in the same throw as a string
    // that does not parse. The text of either error is dropped in favour of the message below.
    const Result<Color> c = text ? Sprites::ParseColor(*text) : Fail(std::string());
    if (!c) throw Unusable{j[key].Problem("a colour #rrggbb or #rrggbbaa")};
    return *c;
}

TextAnchor AlignOf(const Json::Node& j, TextAnchor fallback) {
    if (!j["align"].Present()) return fallback;
    static const std::map<std::string, TextAnchor, std::less<>> names = {
        {"upperleft", TextAnchor::UpperLeft},   {"upper", TextAnchor::UpperCenter},
        {"upperright", TextAnchor::UpperRight}, {"left", TextAnchor::MiddleLeft},
        {"center", TextAnchor::MiddleCenter},   {"right", TextAnchor::MiddleRight},
        {"lowerleft", TextAnchor::LowerLeft},   {"lower", TextAnchor::LowerCenter},
        {"lowerright", TextAnchor::LowerRight}};
    // Starting at end() makes a value of the wrong type and an unknown name fail alike. Names must
    // match exactly, so "Left" is refused.
    auto it = names.end();
    if (auto name = j["align"].String()) it = names.find(*name);
    if (it == names.end())
        throw Unusable{j["align"].Problem(
            "one of upperleft, upper, upperright, left, center, right, lowerleft, lower, lowerright")};
    return it->second;
}

bool FlagOf(const Json::Node& j, const char* key, bool fallback) {
    return j[key].Present() ? Need(j[key].Boolean()) : fallback;
}

float NumberOf(const Json::Node& j, const char* key, float fallback) {
    return j[key].Present() ? Need(j[key].Float()) : fallback;
}

// The caller passes the definition's own default placement, and each key found replaces one part
// of it. The keys are read from the entry itself, not from a nested object.
UI::Placement PlacementOf(const Json::Node& j, UI::Placement p) {
    p.anchor = Pair(j, "anchor", p.anchor);
    p.position = Pair(j, "position", p.position);
    p.size = Pair(j, "size", p.size);
    p.pivot = Pair(j, "pivot", p.pivot);
    p.stretch = FlagOf(j, "stretch", p.stretch);
    return p;
}

std::string StringOf(const Json::Node& j, const char* key, const std::string& fallback = {}) {
    return j[key].Present() ? Need(j[key].String()) : fallback;
}

// The entries of a list member, each of which must be an object.
std::vector<Json::Node> ListOf(const Json::Node& j, const char* key) {
    std::vector<Json::Node> entries;
    if (!j[key].Present()) return entries;
    // An absent list is an empty one, but a value of another type is an error. One entry that is
    // not an object refuses the whole list, and with it the popup.
    if (!j[key].IsArray()) throw Unusable{j[key].Problem("a list")};
    for (std::size_t i = 0; i < j[key].Size(); ++i) {
        if (!j[key][i].IsObject()) throw Unusable{j[key][i].Problem("an object")};
        entries.push_back(j[key][i]);
    }
    return entries;
}

// Starts from the defaults of PopupTemplate and overrides what the data names. A throw discards
// the half-filled template, so callers see a complete one or none. The content member is not set
// here; Register attaches it.
PopupTemplate TemplateOf(const std::string& name, const Json::Node& j) {
    if (!j.IsObject()) throw Unusable{j.Problem("an object")};
    PopupTemplate t;
    t.name = name;
    t.size = Pair(j, "size", t.size);
    t.sprite = StringOf(j, "sprite");
    t.color = ColorOf(j, "color", t.color);
    t.modal = FlagOf(j, "modal", t.modal);
    t.backdrop = ColorOf(j, "backdrop", t.backdrop);
    t.hideOnBack = FlagOf(j, "hideOnBack", t.hideOnBack);
    t.exclusive = FlagOf(j, "exclusive", t.exclusive);
    for (const Json::Node& e : ListOf(j, "images")) {
        ImageDef d;
        // The default name uses the entry's index in the list, counting named entries too: after
        // one named image, an unnamed second one becomes "Image1". Labels and buttons follow the
        // same rule.
        d.name = StringOf(e, "name", "Image" + std::to_string(t.images.size()));
        d.sprite = StringOf(e, "sprite");
        d.placement = PlacementOf(e, d.placement);
        d.color = ColorOf(e, "color", d.color);
        d.active = FlagOf(e, "active", d.active);
        t.images.push_back(std::move(d));
    }
    for (const Json::Node& e : ListOf(j, "labels")) {
        LabelDef d;
        d.name = StringOf(e, "name", "Label" + std::to_string(t.labels.size()));
        d.text = StringOf(e, "text");
        d.placement = PlacementOf(e, d.placement);
        d.fontSize = NumberOf(e, "fontSize", d.fontSize);
        d.color = ColorOf(e, "color", d.color);
        d.alignment = AlignOf(e, d.alignment);
        d.bold = FlagOf(e, "bold", d.bold);
        t.labels.push_back(std::move(d));
    }
    for (const Json::Node& e : ListOf(j, "buttons")) {
        ButtonDef d;
        d.name = StringOf(e, "name", "Button" + std::to_string(t.buttons.size()));
        d.label = StringOf(e, "label");
        d.sprite = StringOf(e, "sprite");
        d.placement = PlacementOf(e, d.placement);
        d.color = ColorOf(e, "color", d.color);
        d.labelColor = ColorOf(e, "labelColor", d.labelColor);
        d.fontSize = NumberOf(e, "fontSize", d.fontSize);
        d.hidesPopup = FlagOf(e, "hidesPopup", d.hidesPopup);
        d.active = FlagOf(e, "active", d.active);
        t.buttons.push_back(std::move(d));
    }
    return t;
}

}  // namespace

void Register(PopupTemplate popupTemplate) {
    Registry& r = R();
    // Content that comes with the template wins; otherwise the builder stored by SetContent is
    // attached. Templates read from JSON carry none, so this is how they regain their builder when
    // the data is loaded again.
    if (!popupTemplate.content)
        if (auto it = r.contents.find(popupTemplate.name); it != r.contents.end())
            popupTemplate.content = it->second;
    // The name is copied before the template is moved, because it is needed both as the map key
    // and inside the stored template. Moving it out of popupTemplate would leave the stored one
    // nameless.
    std::string name = popupTemplate.name;
    r.templates.insert_or_assign(std::move(name), std::move(popupTemplate));
}

// Works before or after the template is registered: the builder is kept for later calls of
// Register and also put into a template that is already there. Hence the copy first and the move
// last.
void SetContent(const std::string& name, std::function<void(GameObject& panel)> build) {
    Registry& r = R();
    r.contents[name] = build;
    if (auto it = r.templates.find(name); it != r.templates.end()) it->second.content = std::move(build);
}

bool IsRegistered(std::string_view name) {
    return R().templates.count(name) != 0;
}

// Drops the code-built contents as well, so SetContent must be called again before later templates
// get theirs. Pointers from FindTemplate dangle after this.
void ClearTemplates() {
    R().templates.clear();
    R().contents.clear();
}

// The pointer leads into the registry. Registering the same name again overwrites the object
// behind it, and ClearTemplates destroys it, so it should not be held across either.
const PopupTemplate* FindTemplate(std::string_view name) {
    auto it = R().templates.find(name);
    return it == R().templates.end() ? nullptr : &it->second;
}

// Fails only when the document itself is refused. A missing "popups" member gives 0 silently, one
// of the wrong type gives 0 with a warning, and a bad popup is skipped: of three with one bad, the
// result is 2.
Result<int> LoadJson(std::string_view documentText, std::string_view source) {
    const Json::Document doc =
        Json::Document::Parse(source.empty() ? "popup data" : std::string(source), documentText);
    if (!doc.Root().Present()) {
        Debug::LogWarning("Popups not loaded: " + doc.Refusals().front());
        return Fail(doc.Refusals().front());
    }
    const Json::Node popups = doc.Root()["popups"];
    if (!popups.Present()) return 0;
    if (!popups.IsObject()) {
        Debug::LogWarning("Popups not loaded: " + popups.Problem("an object of popups by name"));
        return 0;
    }
    int count = 0;
    for (const std::string& name : popups.Keys()) {
        try {
            // TemplateOf throws before Register runs, so a popup that is skipped leaves an earlier
            // template of the same name as it was.
            Register(TemplateOf(name, popups[name]));
            ++count;
        } catch (const Unusable& e) {
            Debug::LogWarning(e.problem + "; popup '" + name + "' is skipped");
        }
    }
    return count;
}

// The strict counterpart of LoadJson: it registers nothing, and the first unusable popup fails the
// whole read. A missing "popups" member is an error here too.
Result<std::vector<PopupTemplate>> ReadTemplates(std::string_view documentText, std::string_view source) {
    const Json::Document doc = Json::Document::Parse(std::string(source), documentText);
    if (!doc.Root().Present()) return Fail(doc.Refusals().front());
    const Json::Node popups = doc.Root()["popups"];
    if (!popups.IsObject()) return Fail(popups.Problem("an object of popups by name"));
    std::vector<PopupTemplate> templates;
    for (const std::string& name : popups.Keys()) {
        try {
            templates.push_back(TemplateOf(name, popups[name]));
        } catch (const Unusable& e) {
            return Fail(e.problem);
        }
    }
    return templates;
}

Result<int> LoadFile(const std::filesystem::path& path) {
    // Binary mode hands the parser the bytes as they are, without newline translation on Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Debug::LogWarning("Popup data not read from " + path.string());
        return Fail("cannot read " + path.string());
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

// A list of names; empty when absent; fails with the problem when it is something else.
Result<std::vector<std::string>> Names(const Json::Node& j, const char* key) {
    std::vector<std::string> out;
    const Json::Node list = j[key];
    if (!list.Present()) return out;
    for (std::size_t i = 0; i < list.Size(); ++i)
        if (auto name = list[i].String()) out.push_back(*name);
    // Entries that are not strings were left out above, so a shorter result reveals them: ["a", 5]
    // gives one name for two entries and fails. An empty list passes.
    if (!list.IsArray() || out.size() != list.Size()) return Fail(list.Problem("a list of names"));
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

// Points into the route map: defining the same event again changes the route behind the pointer,
// and ClearRoutes invalidates it.
const Route* FindRoute(std::string_view event) {
    auto it = Routes().find(event);
    return it == Routes().end() ? nullptr : &it->second;
}

Result<int> LoadJson(std::string_view documentText, std::string_view source) {
    const Json::Document doc =
        Json::Document::Parse(source.empty() ? "navigation data" : std::string(source), documentText);
    if (!doc.Root().Present()) {
        Debug::LogWarning("Navigation not loaded: " + doc.Refusals().front());
        return Fail(doc.Refusals().front());
    }
    const Json::Node navigation = doc.Root()["navigation"];
    // Unlike the popup loader, this returns 0 without a warning both when the member is absent and
    // when it has the wrong type.
    if (!navigation.IsObject()) return 0;
    int count = 0;
    for (const std::string& event : navigation.Keys()) {
        const Json::Node entry = navigation[event];
        // Stays empty while the entry is usable; any text in it makes the check after the reads
        // skip the event.
        std::string problem;
        Route r;
        if (!entry.IsObject()) {
            problem = entry.Problem("an object");
        } else {
            // Pairs each JSON key with the route member it fills, so the four lists share one read
            // and one error path. Absent keys leave their list empty.
            for (auto [key, target] :
                 {std::pair{"hide", &r.hide}, std::pair{"show", &r.show},
                  std::pair{"hidePopups", &r.hidePopups}, std::pair{"showPopups", &r.showPopups}}) {
                Result<std::vector<std::string>> names = Names(entry, key);
                if (!names) {
                    problem = names.error();
                    // Leaves only the loop over keys. The partly filled route is dropped by the
                    // continue below, so an earlier route for this event stays in force.
                    break;
                }
                *target = std::move(*names);
            }
        }
        if (!problem.empty()) {
            Debug::LogWarning(problem + "; navigation event '" + event + "' is skipped");
            continue;
        }
        Define(event, std::move(r));
        ++count;
    }
    return count;
}

}  // namespace Engine::Navigation
