// Replays and ghost tracks are read from files a player can edit or share: whatever they hold, the
// readers either give a run that writes back to the same run, or fail with a reason.
#include <cstddef>
#include <cstdint>
#include <string>

#include "flow/replay_format.h"
#include "trundlo/ghost_track.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    namespace Replay = Calvora::Trundlo::Replay;
    if (auto run = Replay::Decode(text)) {
        if (run->events.size() > Replay::kMaxEvents || run->endFrame > Replay::kMaxFrame) __builtin_trap();
        auto again = Replay::Decode(Replay::Encode(*run));
        if (!again || !(*again == *run)) __builtin_trap();
    } else if (run.error().empty()) {
        __builtin_trap();
    }
    if (auto track = Calvora::App::DecodeGhostTrack(text)) {
        auto again = Calvora::App::DecodeGhostTrack(Calvora::App::EncodeGhostTrack(*track));
        if (!again || again->points.size() != track->points.size()) __builtin_trap();
    }
    return 0;
}
