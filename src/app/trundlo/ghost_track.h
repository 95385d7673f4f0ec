#pragma once
// Where the auto was, frame by frame, in the best run: what the ghost auto follows. Kept as text
// beside the best run's replay:
//
//   {"format":"trundlo-ghost","version":1,"every":4,"points":2}
//   -7.5 -1.1
//   -7.5 -0.42
//
// one point (world x and y of the auto) every `every` frames, from the run's first frame. The file
// is read back as outside input: its size, count and every value are bounded.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/result.h"

namespace Calvora::App {

struct GhostTrack {
    static constexpr int kVersion = 1;
    static constexpr std::size_t kMaxPoints = 1'000'000;
    static constexpr std::size_t kMaxBytes = 48u << 20;

    int every = 4;
    std::vector<Engine::Vector2> points;

    // Where the auto was at the end of run frame `frame` (1 is the first), between the two points
    // around it; false past the track's end.
    bool At(std::int64_t frame, Engine::Vector2& where) const;
};

std::string EncodeGhostTrack(const GhostTrack& track);
Engine::Result<GhostTrack> DecodeGhostTrack(std::string_view text);

}  // namespace Calvora::App
