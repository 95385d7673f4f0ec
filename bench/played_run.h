#pragma once
// A run of the Game scene played by a flawless autopilot, past its first minute: what the frame
// benchmarks measure.
#include <chrono>
#include <cstdint>
#include <functional>

#include "runtime/runtime.h"
#include "trundlo/autopilot.h"

namespace Bench {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSeed = 2;
constexpr int kWarmUpFrames = 3600;

class PlayedRun {
public:
    // prepare: called once the scene is built, before the first frame.
    explicit PlayedRun(std::uint32_t seed = kSeed, int warmUpFrames = kWarmUpFrames,
                       const std::function<void()>& prepare = {});
    void Frame();
    // Plays `frames` frames and returns the time they took.
    Clock::duration Frames(int frames);
    bool Playing() const;
    Engine::Runtime& runtime() { return runtime_; }

private:
    Engine::Runtime runtime_;
    Calvora::App::Autopilot pilot_;
};

inline double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// What one reading of the clock adds to a span it bounds, from many readings back to back: a span
// timed inside a frame carries this much of the probe besides the work itself.
double ClockReadSeconds();

}  // namespace Bench
