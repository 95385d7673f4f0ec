// Steady play of the real Game scene under the autopilot: a frame's cost and heap traffic, the
// real-time factor of a headless run, and a frame's cost against a bare physics step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "alloc_counter.h"
#include "flow/game_controller.h"
#include "platform/engine.h"
#include "runtime/physics/physics_world.h"
#include "runtime/runtime.h"
#include "scenes/game_scene.h"
#include "trundlo/autopilot.h"
#include "world/util.h"

namespace {

// A run of the Game scene played by a flawless autopilot, past its first minute.
class PlayedRun {
public:
    explicit PlayedRun(std::uint32_t seed, int warmUpFrames = 3600)
        : runtime_(Config(seed)), pilot_(seed, 1.0) {
        Engine::Logging::SetStderrLevel(Engine::LogLevel::Error);
        Calvora::Trundlo::Util::Seed(seed);
        if (auto scenes = Calvora::Scenes::RegisterScenes({}); !scenes)
            throw std::runtime_error("the shipped assets are refused: " + scenes.error());
        runtime_.LoadSceneNow("Game");
        for (int i = 0; i < warmUpFrames; ++i) Frame();
    }
    void Frame() {
        pilot_.Think();
        runtime_.Step();
    }
    bool Playing() const {
        return Calvora::Trundlo::GameController::CurrentGameState() != Calvora::Trundlo::GameState::GameOver;
    }
    Engine::Runtime& runtime() { return runtime_; }

private:
    static Engine::RuntimeConfig Config(std::uint32_t seed) {
        Engine::RuntimeConfig c;
        c.seed = seed;
        return c;
    }
    Engine::Runtime runtime_;
    Calvora::App::Autopilot pilot_;
};

constexpr std::uint32_t kSeed = 2;

void BM_SteadyPlayFrame(benchmark::State& state) {
    PlayedRun run(kSeed);
    const std::uint64_t before = Bench::Allocations();
    for (auto _ : state) run.Frame();
    state.counters["allocs_per_frame"] =
        static_cast<double>(Bench::Allocations() - before) / static_cast<double>(state.iterations());
    if (!run.Playing()) state.SkipWithError("the run crashed while measured");
}
BENCHMARK(BM_SteadyPlayFrame)->Iterations(30000);

// A whole headless minute from the scene load on: simulated seconds per CPU second.
void BM_HeadlessRealtimeFactor(benchmark::State& state) {
    double simulated = 0;
    for (auto _ : state) {
        PlayedRun run(kSeed, 3600);
        simulated += 60;
    }
    state.counters["realtime_factor"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessRealtimeFactor)->Unit(benchmark::kMillisecond);

// A frame against a bare Box2D step of a copy of the same bodies, timed side by side.
void BM_FrameVsPhysics(benchmark::State& state) {
    PlayedRun run(kSeed);
    auto bare = Engine::PhysicsWorld::Of(run.runtime()).MakeBareCopy();
    using Clock = std::chrono::steady_clock;
    Clock::duration frames{}, steps{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        run.Frame();
        const auto t1 = Clock::now();
        bare->Step(1.0f / 60);
        const auto t2 = Clock::now();
        frames += t1 - t0;
        steps += t2 - t1;
    }
    state.counters["frame_vs_physics"] =
        std::chrono::duration<double>(frames).count() / std::chrono::duration<double>(steps).count();
    state.counters["bodies"] = static_cast<double>(bare->BodyCount());
}
BENCHMARK(BM_FrameVsPhysics)->Iterations(30000);

}  // namespace
