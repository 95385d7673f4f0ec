// The cost and heap traffic of a steady frame of play, and of raising an event.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "alloc_counter.h"
#include "flow/count_down.h"
#include "platform/engine.h"
#include "runtime/runtime.h"
#include "scenes/game_scene.h"

namespace {

// A live game scene past its countdown.
class PlayingScene {
public:
    PlayingScene() : runtime_(Config()) {
        Engine::Logging::SetStderrLevel(Engine::LogLevel::Error);
        Calvora::Scenes::RegisterScenes({});
        runtime_.LoadSceneNow("Game");
        runtime_.StepFrames(600);
    }
    Engine::Runtime& runtime() { return runtime_; }

private:
    static Engine::RuntimeConfig Config() {
        Engine::RuntimeConfig c;  // preferences in memory: the benchmark leaves no files behind
        return c;
    }
    Engine::Runtime runtime_;
};

void BM_SteadyFrame(benchmark::State& state) {
    PlayingScene scene;
    const std::uint64_t before = Bench::Allocations();
    for (auto _ : state) scene.runtime().Step();
    const double allocs = static_cast<double>(Bench::Allocations() - before);
    state.counters["allocs_per_frame"] = allocs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SteadyFrame);

void BM_EventRaiseUnchangedSubscribers(benchmark::State& state) {
    Engine::Event<int> event;
    int sum = 0;
    const int owners[3] = {};
    for (const int& owner : owners) event.Subscribe(&owner, [&sum](int v) { sum += v; });
    const std::uint64_t before = Bench::Allocations();
    for (auto _ : state) {
        event.Raise(1);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["allocs_per_raise"] = static_cast<double>(Bench::Allocations() - before) /
                                         static_cast<double>(state.iterations());
}
BENCHMARK(BM_EventRaiseUnchangedSubscribers);

// Guards the counter itself: one vector a round must read as one allocation.
void BM_CounterSanity(benchmark::State& state) {
    const std::uint64_t before = Bench::Allocations();
    for (auto _ : state) {
        std::vector<int> v(16);
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["allocs_per_round"] = static_cast<double>(Bench::Allocations() - before) /
                                         static_cast<double>(state.iterations());
}
BENCHMARK(BM_CounterSanity);

}  // namespace

BENCHMARK_MAIN();
