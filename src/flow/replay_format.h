#pragma once
// A recorded run as text: what it takes to play the run again frame for frame. JSON lines, one record
// a line:
//
//   {"format":"trundlo-replay","version":1,"seed":7,"data":{"game.json":"<hash>",...},
//    "view":[1280,720],"menu":true,"origin":181}
//   [12,"down",640,360,-1]          pointer down (x, y in pixels of the view, pointer id)
//   [13,"up",640,360,-1]            pointer up; "move" alike
//   [40,"key-down","space"]         a key; "key-up" alike
//   [41,"focus",0]                  the window lost (0) or gained (1) focus; "app-pause" alike
//   [42,"view",1920,1080]           the view took a new size
//   [300,"continue","zinnets"]      the game-over choice to play on was granted ("zinnets" or "ad")
//   [900,"home"]                    the game-over choice home
//   {"answers":{...}}               optional: what the services answered that the summary reports
//   {"end":1000,"events":7}         the run's last frame and the count of event lines
//
// Frames count from the frame the run's game scene was built at (frame 1 is the first frame played).
// Everything read is outside input: every count, size and value is bounded and checked, and a text
// that is cut short, edited out of shape or of another version is refused with the reason.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"
#include "platform/result.h"

namespace Calvora::Trundlo::Replay {

inline constexpr int kFormatVersion = 1;
inline constexpr const char* kFormatName = "trundlo-replay";

// Bounds on what is read.
inline constexpr std::size_t kMaxBytes = 32u << 20;
inline constexpr std::size_t kMaxLineBytes = 1u << 20;
inline constexpr std::size_t kMaxEvents = 2'000'000;
inline constexpr std::size_t kMaxDataFiles = 32;
inline constexpr std::size_t kMaxNameBytes = 64;
inline constexpr std::int64_t kMaxFrame = 50'000'000;
inline constexpr std::int64_t kMaxOriginFrame = 10'000'000;
inline constexpr int kMaxViewSide = 16384;
inline constexpr int kMaxPointerId = 1 << 20;

enum class EventKind {
    PointerDown,
    PointerUp,
    PointerMove,
    KeyDown,
    KeyUp,
    Focus,
    AppPause,
    View,
    Continue,
    Home
};
enum class ContinueKind { Zinnets, Ad };

struct Event {
    std::int64_t frame = 0;
    EventKind kind = EventKind::PointerDown;
    // Pointer events: where, and which pointer.
    float x = 0;
    float y = 0;
    int pointerId = Engine::Input::kMousePointer;
    Engine::Input::Key key = Engine::Input::Key::None;
    // Focus and app-pause: 1 on, 0 off. View: the new width and height.
    int value = 0;
    int height = 0;
    ContinueKind continueKind = ContinueKind::Zinnets;

    friend bool operator==(const Event&, const Event&) = default;
};

// A shipped data file the run's simulation read, by name, and the hash of its bytes.
struct DataVersion {
    std::string file;
    std::string hash;

    friend bool operator==(const DataVersion&, const DataVersion&) = default;
};

struct Recording {
    std::uint32_t seed = 1;
    std::vector<DataVersion> data;
    int viewWidth = 1280;
    int viewHeight = 720;
    // The run began at the main menu, with the services around it (the game-over choices came from
    // them), rather than with the game scene alone.
    bool fromMenu = false;
    // The engine's frame count when the run's game scene was built.
    std::int64_t originFrame = 0;
    std::vector<Event> events;
    // A JSON object, or empty.
    std::string answers;
    std::int64_t endFrame = 0;

    friend bool operator==(const Recording&, const Recording&) = default;
};

std::string Encode(const Recording& recording);
Engine::Result<Recording> Decode(std::string_view text);

// The hash the data versions use: 64-bit FNV-1a of the bytes, as 16 hex digits.
std::string HashBytes(std::string_view bytes);

// Why `recorded` cannot be played with `current` (a file missing, added or changed), or empty.
std::string DataMismatch(const std::vector<DataVersion>& recorded, const std::vector<DataVersion>& current);

}  // namespace Calvora::Trundlo::Replay
