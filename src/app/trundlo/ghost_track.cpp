/*
 * Turns a ghost track into text and back, and tells where the auto was on a given frame.
 * EncodeGhostTrack writes a one-line JSON header, then one line per point; DecodeGhostTrack takes
 * the same layout back and refuses the whole text at the first thing that does not fit, so a
 * caller gets a full track or an error. At relies on the spacing the header carries to blend
 * between neighbouring points.
 */
#include "trundlo/ghost_track.h"

#include <array>
#include <charconv>
#include <cmath>

#include "platform/json.h"

namespace Calvora::App {

namespace {
// The road and the sky, with room to spare: a point beyond is not a place the auto can be.
constexpr float kFarthest = 10000;

// Takes one number off the front of `text`, so two calls in a row read x and then y. The finite
// check is needed because from_chars also accepts "inf" and "nan".
bool ReadFloat(std::string_view& text, float& out) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || !std::isfinite(out) || std::abs(out) > kFarthest) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// to_chars without a precision gives the shortest text that reads back as the same float, whatever
// the locale.
std::string Number(float value) {
    std::array<char, 32> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? std::string(text.data(), end) : std::string("0");
}
}  // namespace

bool GhostTrack::At(std::int64_t frame, Engine::Vector2& where) const {
    if (frame < 0 || every <= 0) return false;
    // With `every` 4, frame 6 gives index 1 and t 0.5: halfway between points 1 and 2.
    const auto index = static_cast<std::size_t>(frame / every);
    const float t = static_cast<float>(frame % every) / static_cast<float>(every);
    // A frame right on the last point needs no point after it. Two points with `every` 4 answer up
    // to frame 4; frame 5 is past the end.
    if (index >= points.size() || (t > 0 && index + 1 >= points.size())) return false;
    const Engine::Vector2 a = points[index];
    const Engine::Vector2 b = t > 0 ? points[index + 1] : a;
    where = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    return true;
}

std::string EncodeGhostTrack(const GhostTrack& track) {
    Engine::Json::Value header = Engine::Json::Value::Object();
    header.Set("format", "trundlo-ghost");
    header.Set("version", GhostTrack::kVersion);
    header.Set("every", track.every);
    header.Set("points", static_cast<std::int64_t>(track.points.size()));
    std::string text = header.Dump() + "\n";
    for (const Engine::Vector2& p : track.points) text += Number(p.x) + " " + Number(p.y) + "\n";
    return text;
}

Engine::Result<GhostTrack> DecodeGhostTrack(std::string_view text) {
    if (text.size() > GhostTrack::kMaxBytes) return Engine::Fail("the ghost track is too large");
    const std::size_t firstEnd = text.find('\n');
    if (firstEnd == std::string_view::npos || firstEnd > 4096)
        return Engine::Fail("the ghost track has no header");
    const auto header = Engine::Json::Value::Parse(text.substr(0, firstEnd));
    if (!header || !header->IsObject()) return Engine::Fail("the ghost track's header is not JSON");
    // A missing key gives an empty optional, which each check below refuses just as it does a bad
    // value.
    const auto field = [&](const char* key) {
        const auto v = header->Get(key);
        return v ? v->AsInteger() : std::nullopt;
    };
    const auto format = header->Get("format");
    if (!format || format->AsString() != std::optional<std::string>("trundlo-ghost"))
        return Engine::Fail("this is not a ghost track");
    if (field("version") != std::optional<std::int64_t>(GhostTrack::kVersion))
        return Engine::Fail("the ghost track is of another version");
    const auto every = field("every");
    const auto count = field("points");
    if (!every || *every < 1 || *every > 600) return Engine::Fail("the ghost track's step is out of range");
    if (!count || *count < 0 || static_cast<std::size_t>(*count) > GhostTrack::kMaxPoints)
        return Engine::Fail("the ghost track's count is out of range");
    GhostTrack track;
    track.every = static_cast<int>(*every);
    // Reserved only once the count is known to be within kMaxPoints, so a header cannot ask for
    // unbounded memory.
    track.points.reserve(static_cast<std::size_t>(*count));
    std::string_view rest = text.substr(firstEnd + 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // The last point needs its newline too, as the encoder writes it; without one, a number
        // cut in half could pass for a whole one.
        if (end == std::string_view::npos) return Engine::Fail("the ghost track is cut short");
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        Engine::Vector2 p;
        // Whatever is left after two numbers, even a trailing space or a carriage return, makes
        // the line invalid.
        if (!ReadFloat(line, p.x) || !ReadFloat(line, p.y) || !line.empty())
            return Engine::Fail("the ghost track holds a line that is not a point");
        if (track.points.size() >= static_cast<std::size_t>(*count))
            return Engine::Fail("the ghost track holds more points than it counts");
        track.points.push_back(p);
    }
    if (track.points.size() != static_cast<std::size_t>(*count))
        return Engine::Fail("the ghost track is cut short");
    return track;
}

}  // namespace Calvora::App
