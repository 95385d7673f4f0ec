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

// A steady frame against the game's own b2World::Step in the same frames.
void BM_FrameVsOwnPhysics(benchmark::State& state) {
    PlayedRun run;
    auto& measuring = Engine::PhysicsWorld::Of(run.runtime()).measuring;
    measuring.timeSteps = true;
    measuring.stepTime = {};
    Clock::duration frames{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        run.Frame();
        frames += Clock::now() - t0;
    }
    measuring.timeSteps = false;
    state.counters["frame_vs_own_physics"] = Seconds(frames) / Seconds(measuring.stepTime);
    state.counters["frame_us"] = Seconds(frames) * 1e6 / static_cast<double>(state.iterations());
    state.counters["step_us"] = Seconds(measuring.stepTime) * 1e6 / static_cast<double>(state.iterations());
    if (!run.Playing()) state.SkipWithError("the run crashed while measured");
}
BENCHMARK(BM_FrameVsOwnPhysics)->Iterations(30000);

// A steady frame against a bare Box2D world that replays the live world: the same bodies as they
// come and go, the same poses set by code and the same velocities, stepped on its own. The time
// spent bringing the copy in line is taken out of the frame.
void BM_FrameVsPhysics(benchmark::State& state) {
    PlayedRun run;
    auto& physics = Engine::PhysicsWorld::Of(run.runtime());
    auto bare = physics.MakeBareCopy();
    physics.measuring.replay = bare.get();
    physics.measuring.replayTime = {};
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
    const auto ownFrames = frames - physics.measuring.replayTime;
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_vs_physics"] = Seconds(ownFrames) / Seconds(steps);
    state.counters["bodies"] = bodies / n;
    state.counters["bare_step_us"] = Seconds(steps) * 1e6 / n;
    if (!run.Playing()) state.SkipWithError("the run crashed while measured");
}
BENCHMARK(BM_FrameVsPhysics)->Iterations(30000);

}  // namespace
