// The heap traffic of raising an event, and a check of the allocation counter itself.
#include <benchmark/benchmark.h>

#include <vector>

#include "alloc_counter.h"
#include "platform/engine.h"

namespace {

void BM_EventRaiseUnchangedSubscribers(benchmark::State& state) {
    Engine::Event<int> event;
    int sum = 0;
    Engine::Subscriptions listening;
    for (int i = 0; i < 3; ++i) listening += event.Subscribe([&sum](int v) { sum += v; });
    const std::uint64_t before = Bench::Allocations();
    for (auto _ : state) {
        event.Raise(1);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["allocs_per_raise"] =
        static_cast<double>(Bench::Allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EventRaiseUnchangedSubscribers);

// Guards the counter itself: one vector a round must read as one allocation.
void BM_CounterSanity(benchmark::State& state) {
    const std::uint64_t before = Bench::Allocations();
    for (auto _ : state) {
        std::vector<int> v(16);
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["allocs_per_round"] =
        static_cast<double>(Bench::Allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CounterSanity);

}  // namespace

BENCHMARK_MAIN();
