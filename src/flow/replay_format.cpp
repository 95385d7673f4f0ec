/*
 * Writes a Recording as lines of JSON and reads it back under strict limits. Encode puts out a
 * header, one array per event, an optional answers object and an end record; Decode expects that
 * same order and stops at the first line that breaks it. ReadHeader and ReadEvent check their
 * fields through Whole, Coordinate and Text, and both directions share the name tables. HashBytes
 * and DataMismatch serve to tell whether the data files a replay names match the current ones.
 */
#include "flow/replay_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

#include "platform/json.h"

namespace Calvora::Trundlo::Replay {

namespace {

using Engine::Fail;
using Engine::Json::Value;

// These names are part of the file format: after a rename, Decode rejects replays that hold the
// old name.
constexpr std::array<std::pair<EventKind, const char*>, 10> kKinds{{
    {EventKind::PointerDown, "down"},
    {EventKind::PointerUp, "up"},
    {EventKind::PointerMove, "move"},
    {EventKind::KeyDown, "key-down"},
    {EventKind::KeyUp, "key-up"},
    {EventKind::Focus, "focus"},
    {EventKind::AppPause, "app-pause"},
    {EventKind::View, "view"},
    {EventKind::Continue, "continue"},
    {EventKind::Home, "home"},
}};

using Engine::Input::Key;
// None stands first because NameOf falls back on the first entry.
constexpr std::array<std::pair<Key, const char*>, 7> kKeys{{
    {Key::None, "none"},
    {Key::Space, "space"},
    {Key::Escape, "escape"},
    {Key::P, "p"},
    {Key::F11, "f11"},
    {Key::M, "m"},
    {Key::Other, "other"},
}};

template <class T, std::size_t N>
const char* NameOf(const std::array<std::pair<T, const char*>, N>& names, T value) {
    for (const auto& [v, name] : names)
        if (v == value) return name;
    // A value missing from the table takes the first name, so an unlisted key is written as "none"
    // and can still be decoded.
    return names[0].second;
}

// The match is exact, case included. An unknown name gives nullopt, which ReadEvent turns into a
// failure rather than a default.
template <class T, std::size_t N>
std::optional<T> ValueOf(const std::array<std::pair<T, const char*>, N>& names, std::string_view name) {
    for (const auto& [v, n] : names)
        if (name == n) return v;
    return std::nullopt;
}

// to_chars ignores the locale, so the decimal mark is a point as JSON demands, and it picks the
// shortest text that identifies the float: 0.1f becomes "0.1".
std::string Number(float value) {
    std::array<char, 32> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? std::string(text.data(), end) : std::string("0");
}

std::string Quoted(std::string_view text) {
    return Value::String(std::string(text)).Dump();
}

// The fields written for each kind must agree with the counts ReadEvent demands. A press at frame
// 12, at 3.5 and 4 with pointer 0, becomes [12,"down",3.5,4,0], five fields.
std::string EventLine(const Event& e) {
    std::string line = "[" + std::to_string(e.frame) + "," + Quoted(NameOf(kKinds, e.kind));
    switch (e.kind) {
        case EventKind::PointerDown:
        case EventKind::PointerUp:
        case EventKind::PointerMove:
            line += "," + Number(e.x) + "," + Number(e.y) + "," + std::to_string(e.pointerId);
            break;
        case EventKind::KeyDown:
        case EventKind::KeyUp:
            line += "," + Quoted(NameOf(kKeys, e.key));
            break;
        case EventKind::Focus:
        case EventKind::AppPause:
            // Any nonzero value is written as 1, since ReadEvent accepts just 0 and 1.
            line += "," + std::to_string(e.value ? 1 : 0);
            break;
        case EventKind::View:
            line += "," + std::to_string(e.value) + "," + std::to_string(e.height);
            break;
        case EventKind::Continue:
            line += "," + Quoted(e.continueKind == ContinueKind::Ad ? "ad" : "zinnets");
            break;
        case EventKind::Home:
            break;
    }
    return line + "]";
}

// A whole number in [min, max] at `key` of an object, or at `index` of an array.
Engine::Result<std::int64_t> Whole(const std::optional<Value>& v, std::int64_t min, std::int64_t max,
                                   const std::string& what) {
    // A missing member and one of another kind end in the same failure, so callers can pass on
    // what Get or At returns without a check of their own.
    const std::optional<std::int64_t> n = v ? v->AsInteger() : std::nullopt;
    if (!n) return Fail(what + " is not a whole number");
    if (*n < min || *n > max)
        return Fail(what + " is " + std::to_string(*n) + ", outside " + std::to_string(min) + " to " +
                    std::to_string(max));
    return *n;
}

Engine::Result<float> Coordinate(const Value& v, const std::string& what) {
    if (v.GetKind() != Engine::Json::Kind::Number) return Fail(what + " is not a number");
    const std::string text = v.ToText();
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one finite number. The range reaches one kMaxViewSide beyond the
    // largest view on both sides, so a pointer dragged past an edge is still accepted.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < -kMaxViewSide || value > 2.0 * kMaxViewSide)
        return Fail(what + " is not a position on the view");
    return static_cast<float>(value);
}

Engine::Result<std::string> Text(const std::optional<Value>& v, const std::string& what) {
    const std::optional<std::string> s = v ? v->AsString() : std::nullopt;
    if (!s) return Fail(what + " is not a text");
    // The limit counts bytes, not characters, so text beyond ASCII reaches it sooner.
    if (s->size() > kMaxNameBytes)
        return Fail(what + " is longer than " + std::to_string(kMaxNameBytes) + " bytes");
    return *s;
}

// Fills r field by field, so a failure leaves it half filled; Decode then returns the error and
// drops it. Format and version are checked first, because the rest can be read only if the version
// is the known one.
Engine::Status ReadHeader(const Value& header, Recording& r) {
    if (!header.IsObject()) return Fail("the first line is not a replay header");
    const std::optional<std::string> format =
        header.Get("format") ? header.Get("format")->AsString() : std::nullopt;
    if (!format || *format != kFormatName)
        return Fail("this is not a replay (no \"format\":\"trundlo-replay\")");
    auto version = Whole(header.Get("version"), 0, 1'000'000, "version");
    if (!version) return Fail(version.error());
    if (*version != kFormatVersion)
        return Fail("replay format version " + std::to_string(*version) +
                    " is not known to this build (it reads " + std::to_string(kFormatVersion) + ")");
    // The upper bound is the largest 32-bit value, so the cast below loses nothing.
    auto seed = Whole(header.Get("seed"), 0, 0xffffffffLL, "seed");
    if (!seed) return Fail(seed.error());
    r.seed = static_cast<std::uint32_t>(*seed);

    const std::optional<Value> data = header.Get("data");
    if (!data || !data->IsObject()) return Fail("data is not an object of file hashes");
    // Checked before the loop, so an oversized list is refused before any hash is copied.
    if (data->Size() > kMaxDataFiles)
        return Fail("data names more than " + std::to_string(kMaxDataFiles) + " files");
    for (const std::string& file : data->Keys()) {
        if (file.empty() || file.size() > kMaxNameBytes)
            return Fail("data names a file of no or too long a name");
        auto hash = Text(data->Get(file), "data." + file);
        if (!hash) return Fail(hash.error());
        r.data.push_back({file, *hash});
    }

    const std::optional<Value> view = header.Get("view");
    // The size is settled here because At(0) and At(1) below need both elements.
    if (!view || !view->IsArray() || view->Size() != 2) return Fail("view is not [width, height]");
    auto width = Whole(view->At(0), 1, kMaxViewSide, "view width");
    if (!width) return Fail(width.error());
    auto height = Whole(view->At(1), 1, kMaxViewSide, "view height");
    if (!height) return Fail(height.error());
    r.viewWidth = static_cast<int>(*width);
    r.viewHeight = static_cast<int>(*height);

    const std::optional<Value> menu = header.Get("menu");
    const std::optional<bool> fromMenu = menu ? menu->AsBoolean() : std::nullopt;
    if (!fromMenu) return Fail("menu is not true or false");
    r.fromMenu = *fromMenu;
    auto origin = Whole(header.Get("origin"), 0, kMaxOriginFrame, "origin");
    if (!origin) return Fail(origin.error());
    r.originFrame = *origin;
    return {};
}

Engine::Result<Event> ReadEvent(const Value& line, const std::string& where) {
    // The shortest event, home, has 2 fields and the pointer events have 5. This first check
    // covers the reads of At(0) and At(1); the exact count follows once the kind is known.
    if (!line.IsArray() || line.Size() < 2 || line.Size() > 5) return Fail(where + " is not an event");
    Event e;
    auto frame = Whole(line.At(0), 1, kMaxFrame, where + ": frame");
    if (!frame) return Fail(frame.error());
    e.frame = *frame;
    const std::optional<std::string> name = line.At(1).AsString();
    const std::optional<EventKind> kind = name ? ValueOf(kKinds, *name) : std::nullopt;
    if (!kind) return Fail(where + ": unknown event kind");
    e.kind = *kind;
    // The count includes the frame and the name, so [12,"key-down","space"] has 3. Each case calls
    // this before it reads At(2) or beyond. Reading *name is sound here, since a kind was found
    // from it.
    auto arity = [&](std::size_t n) -> Engine::Status {
        if (line.Size() != n)
            return Fail(where + ": a \"" + *name + "\" event has " + std::to_string(n) + " fields");
        return {};
    };
    switch (e.kind) {
        case EventKind::PointerDown:
        case EventKind::PointerUp:
        case EventKind::PointerMove: {
            if (auto ok = arity(5); !ok) return Fail(ok.error());
            auto x = Coordinate(line.At(2), where + ": x");
            if (!x) return Fail(x.error());
            auto y = Coordinate(line.At(3), where + ": y");
            if (!y) return Fail(y.error());
            auto id = Whole(line.At(4), -2, kMaxPointerId, where + ": pointer");
            if (!id) return Fail(id.error());
            e.x = *x;
            e.y = *y;
            e.pointerId = static_cast<int>(*id);
            break;
        }
        case EventKind::KeyDown:
        case EventKind::KeyUp: {
            if (auto ok = arity(3); !ok) return Fail(ok.error());
            const std::optional<std::string> key = line.At(2).AsString();
            const std::optional<Key> k = key ? ValueOf(kKeys, *key) : std::nullopt;
            if (!k) return Fail(where + ": unknown key");
            e.key = *k;
            break;
        }
        case EventKind::Focus:
        case EventKind::AppPause: {
            if (auto ok = arity(3); !ok) return Fail(ok.error());
            auto on = Whole(line.At(2), 0, 1, where + ": on");
            if (!on) return Fail(on.error());
            e.value = static_cast<int>(*on);
            break;
        }
        case EventKind::View: {
            if (auto ok = arity(4); !ok) return Fail(ok.error());
            auto w = Whole(line.At(2), 1, kMaxViewSide, where + ": width");
            if (!w) return Fail(w.error());
            auto h = Whole(line.At(3), 1, kMaxViewSide, where + ": height");
            if (!h) return Fail(h.error());
            e.value = static_cast<int>(*w);
            e.height = static_cast<int>(*h);
            break;
        }
        case EventKind::Continue: {
            if (auto ok = arity(3); !ok) return Fail(ok.error());
            const std::optional<std::string> how = line.At(2).AsString();
            if (!how || (*how != "zinnets" && *how != "ad"))
                return Fail(where + ": a continue is \"zinnets\" or \"ad\"");
            e.continueKind = *how == "ad" ? ContinueKind::Ad : ContinueKind::Zinnets;
            break;
        }
        case EventKind::Home:
            if (auto ok = arity(2); !ok) return Fail(ok.error());
            break;
    }
    return e;
}

}  // namespace

// Events are written in the order given. Decode refuses a frame lower than the one before it, so
// the caller must keep the list sorted by frame.
std::string Encode(const Recording& r) {
    Value data = Value::Object();
    for (const DataVersion& d : r.data) data.Set(d.file, d.hash);
    Value view = Value::Array();
    view.Push(Value::Integer(r.viewWidth));
    view.Push(Value::Integer(r.viewHeight));
    Value header = Value::Object();
    header.Set("format", kFormatName);
    header.Set("version", kFormatVersion);
    header.Set("seed", static_cast<std::int64_t>(r.seed));
    header.Set("data", std::move(data));
    header.Set("view", std::move(view));
    header.Set("menu", r.fromMenu);
    header.Set("origin", r.originFrame);
    std::string text = header.Dump() + "\n";
    for (const Event& e : r.events) text += EventLine(e) + "\n";
    if (!r.answers.empty()) {
        // The answers are held as JSON text. Parsing them first nests them as an object instead of
        // a quoted string; text that is no object is left out and the rest of the replay is still
        // written.
        if (Engine::Result<Value> answers = Value::Parse(r.answers); answers && answers->IsObject()) {
            Value line = Value::Object();
            line.Set("answers", std::move(*answers));
            text += line.Dump() + "\n";
        }
    }
    Value end = Value::Object();
    end.Set("end", r.endFrame);
    // The count lets Decode notice event lines that were lost or added in between.
    end.Set("events", static_cast<std::int64_t>(r.events.size()));
    return text + end.Dump() + "\n";
}

// Gives back a complete recording or the first failure, never a partial one. The three checks on
// the whole text come before any parsing.
Engine::Result<Recording> Decode(std::string_view text) {
    if (text.empty()) return Fail("the replay is empty");
    if (text.size() > kMaxBytes)
        return Fail("the replay is larger than " + std::to_string(kMaxBytes >> 20) + " MiB");
    // The loop relies on this: with a newline at the very end, each find succeeds and newline is
    // never npos.
    if (text.back() != '\n') return Fail("the replay is cut short (its last line is unfinished)");
    Recording r;
    bool headerRead = false, ended = false, homeSeen = false;
    std::size_t lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t newline = text.find('\n', at);
        const std::string_view line = text.substr(at, newline - at);
        at = newline + 1;
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber);
        // Even a blank line after the end record fails here.
        if (ended) return Fail(where + " follows the end record");
        if (line.size() > kMaxLineBytes)
            return Fail(where + " is longer than " + std::to_string(kMaxLineBytes) + " bytes");
        const Engine::Result<Value> value = Value::Parse(line);
        if (!value) return Fail(where + " is not JSON: " + value.error());
        // The first line must be the header, whatever its kind; later lines are told apart as
        // array or object.
        if (!headerRead) {
            if (auto header = ReadHeader(*value, r); !header) return Fail("header: " + header.error());
            headerRead = true;
            continue;
        }
        if (value->IsArray()) {
            // Tested before the push, so the list never grows past kMaxEvents.
            if (r.events.size() >= kMaxEvents)
                return Fail("the replay has more than " + std::to_string(kMaxEvents) + " events");
            if (!r.answers.empty()) return Fail(where + ": an event after the answers");
            auto event = ReadEvent(*value, where);
            if (!event) return Fail(event.error());
            // Equal frames are allowed: several events within one frame keep the order of their
            // lines.
            if (!r.events.empty() && event->frame < r.events.back().frame)
                return Fail(where + ": frame " + std::to_string(event->frame) +
                            " comes before the event above it");
            // Tested before homeSeen is updated, so the home event itself passes and anything
            // after it fails.
            if (homeSeen) return Fail(where + ": an event after home");
            homeSeen = event->kind == EventKind::Home;
            r.events.push_back(*event);
            continue;
        }
        if (!value->IsObject()) return Fail(where + " is not a replay record");
        if (value->Has("answers")) {
            const std::optional<Value> answers = value->Get("answers");
            // Even an empty object is dumped as "{}", so a non-empty r.answers is enough to show
            // that answers were already read.
            if (value->Size() != 1 || !answers || !answers->IsObject() || !r.answers.empty())
                return Fail(where + ": answers are one object, once");
            r.answers = answers->Dump();
            continue;
        }
        // With "end" present and two members in all, the other has to be "events"; under a
        // different name, Whole fails below.
        if (!value->Has("end") || value->Size() != 2) return Fail(where + " is not a replay record");
        auto end = Whole(value->Get("end"), 0, kMaxFrame, "end");
        if (!end) return Fail(end.error());
        auto count = Whole(value->Get("events"), 0, static_cast<std::int64_t>(kMaxEvents), "events");
        if (!count) return Fail(count.error());
        if (static_cast<std::size_t>(*count) != r.events.size())
            return Fail("the replay's end record counts " + std::to_string(*count) +
                        " events, but it holds " + std::to_string(r.events.size()));
        // Frames never decrease, so the last event has the highest one and no other needs
        // checking. An event on the end frame itself is allowed.
        if (!r.events.empty() && r.events.back().frame > *end)
            return Fail("an event at frame " + std::to_string(r.events.back().frame) +
                        " comes after the end");
        r.endFrame = *end;
        ended = true;
    }
    if (!headerRead) return Fail("the replay has no header");
    // A replay cut exactly between two lines still ends in a newline and gets past the first
    // check; the absent end record gives it away.
    if (!ended) return Fail("the replay is cut short (it has no end record)");
    return r;
}

// This is 64-bit FNV-1a: xor the byte in, then multiply, with overflow wrapping as unsigned
// arithmetic does. The order matters, and changing it would make the hashes in existing replays
// differ. Bytes are read as unsigned char so that those above 127 aren't sign-extended. Empty
// input gives "cbf29ce484222325".
std::string HashBytes(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the right, lowest 4 bits first, so the text reads from the highest digit and
    // keeps its leading zeros at a fixed 16 digits.
    for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<std::size_t>(i)] = kHex[hash & 0xf];
    return text;
}

// Returns an empty text when both lists agree, whatever their order. With a and b recorded, and an
// unchanged a and a new c current, the message names "b, c". The set sorts the names and holds
// each once, even if both loops find it.
std::string DataMismatch(const std::vector<DataVersion>& recorded, const std::vector<DataVersion>& current) {
    std::set<std::string> differ;
    for (const DataVersion& c : current) {
        bool same = false, named = false;
        for (const DataVersion& r : recorded)
            if (r.file == c.file) {
                named = true;
                same = r.hash == c.hash;
            }
        if (!named || !same) differ.insert(c.file);
    }
    // The loop above can't see files that only the recording names, so they are gathered here.
    for (const DataVersion& r : recorded) {
        bool named = false;
        for (const DataVersion& c : current) named = named || c.file == r.file;
        if (!named) differ.insert(r.file);
    }
    if (differ.empty()) return {};
    std::string files;
    for (const std::string& f : differ) files += (files.empty() ? "" : ", ") + f;
    return "the replay was recorded with other game data than this build's (" + files + " differ)";
}

}  // namespace Calvora::Trundlo::Replay
