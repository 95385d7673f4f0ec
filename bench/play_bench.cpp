// Steady play of the real Game scene under the autopilot: a frame's cost and heap traffic, and a
// frame against the physics step inside it.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "played_run.h"
#include "runtime/physics/physics_world.h"

namespace {

using Bench::Clock;
using Bench::PlayedRun;
using Bench::Seconds;

void BM_SteadyPlayFrame(benchmark::State& state) {
    PlayedRun run;
    const std::uint64_t before = Bench::Allocations();
    for (auto _ : state) run.Frame();
    state.counters["allocs_per_frame"] =
        static_cast<double>(Bench::Allocations() - before) / static_cast<double>(state.iterations());
    if (!run.Playing()) state.SkipWithError("the run crashed while measured");
}
BENCHMARK(BM_SteadyPlayFrame)->Iterations(30000);

// A steady frame against the game's own b2World::Step in the same frames. The clock's own cost is
// taken out of both: each frame's span carries one reading, and the two readings around each step
// are inside the frame while the step's span carries one.
void BM_FrameVsOwnPhysics(benchmark::State& state) {
    PlayedRun run;
    auto& measuring = Engine::PhysicsWorld::Of(run.runtime()).measuring;
    const double reading = Bench::ClockReadSeconds();
    measuring.timeSteps = true;
    measuring.stepTime = {};
    measuring.stepsTimed = 0;
    Clock::duration frames{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        run.Frame();
        frames += Clock::now() - t0;
    }
    measuring.timeSteps = false;
    const double n = static_cast<double>(state.iterations());
    const double steps = static_cast<double>(measuring.stepsTimed);
    const double frameSeconds = Seconds(frames) - reading * (n + 2 * steps);
    const double stepSeconds = Seconds(measuring.stepTime) - reading * steps;
    state.counters["frame_vs_own_physics"] = frameSeconds / stepSeconds;
    state.counters["frame_us"] = frameSeconds * 1e6 / n;
    state.counters["step_us"] = stepSeconds * 1e6 / n;
    state.counters["clock_read_ns"] = reading * 1e9;
    if (!run.Playing()) state.SkipWithError("the run crashed while measured");
}
BENCHMARK(BM_FrameVsOwnPhysics)->Iterations(30000);

// A steady frame against a bare Box2D world that replays the live world: the same bodies as they
// come and go, the same poses set by code and the same velocities, stepped on its own. The time
// spent bringing the copy in line is taken out of the frame, and so is the clock's: a frame's span
// carries one reading and the replay's probe one more, the copy's step one.
void BM_FrameVsPhysics(benchmark::State& state) {
    PlayedRun run;
    auto& physics = Engine::PhysicsWorld::Of(run.runtime());
    auto bare = physics.MakeBareCopy();
    const double reading = Bench::ClockReadSeconds();
    physics.measuring.replay = bare.get();
    physics.measuring.replayTime = {};
    physics.measuring.replaysTimed = 0;
    Clock::duration frames{}, steps{};
    double bodies = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        run.Frame();
        const auto t1 = Clock::now();
        bare->Step(1.0f / 60);
        const auto t2 = Clock::now();
        frames += t1 - t0;
        steps += t2 - t1;
        bodies += static_cast<double>(bare->BodyCount());
    }
    physics.measuring.replay = nullptr;
    const double n = static_cast<double>(state.iterations());
    const double replays = static_cast<double>(physics.measuring.replaysTimed);
    const double frameSeconds =
        Seconds(frames) - Seconds(physics.measuring.replayTime) - reading * (n + replays);
    const double stepSeconds = Seconds(steps) - reading * n;
    state.counters["frame_vs_physics"] = frameSeconds / stepSeconds;
    state.counters["bodies"] = bodies / n;
    state.counters["bare_step_us"] = stepSeconds * 1e6 / n;
    state.counters["clock_read_ns"] = reading * 1e9;
    if (!run.Playing()) state.SkipWithError("the run crashed while measured");
}
BENCHMARK(BM_FrameVsPhysics)->Iterations(30000);

}  // namespace
