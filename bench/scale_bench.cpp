// What one more object costs a frame: live coins on their way in, and pooled copies at rest. Each
// figure compares the same frames of the same seed played with and without the extra objects.
#include <benchmark/benchmark.h>

#include <vector>

#include "played_run.h"
#include "world/pool_manager.h"

namespace {

using Bench::PlayedRun;
using Bench::Seconds;
using Calvora::Trundlo::IPoolable;
using Calvora::Trundlo::Pool;
using Calvora::Trundlo::PoolManager;

constexpr int kMeasuredFrames = 3000;

// Extra coins far ahead of the auto and above the road: live, moving, never reached while measured.
std::vector<IPoolable*> PlaceCoins(int count) {
    std::vector<IPoolable*> coins;
    coins.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        coins.push_back(PoolManager::Instantiate("Coin", {2000.0f + 3.0f * static_cast<float>(i), 40.0f, 0}));
    return coins;
}

void BM_NsPerLiveCoin(benchmark::State& state) {
    const int extra = static_cast<int>(state.range(0));
    double without = 0, with = 0;
    for (auto _ : state) {
        {
            PlayedRun run;
            without += Seconds(run.Frames(kMeasuredFrames));
        }
        PlayedRun run;
        const std::vector<IPoolable*> coins = PlaceCoins(extra);
        with += Seconds(run.Frames(kMeasuredFrames));
        for (const IPoolable* coin : coins)
            if (!coin || !coin->IsAlive()) state.SkipWithError("an extra coin left the world while measured");
        if (!run.Playing()) state.SkipWithError("the run crashed while measured");
    }
    const double frames = static_cast<double>(state.iterations()) * kMeasuredFrames;
    state.counters["ns_per_live_coin"] = (with - without) * 1e9 / frames / extra;
    state.counters["frame_us"] = without * 1e6 / frames;
    state.counters["frame_us_with_coins"] = with * 1e6 / frames;
}
BENCHMARK(BM_NsPerLiveCoin)->Arg(10)->Arg(50)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

std::size_t PooledCopies() {
    std::size_t n = 0;
    for (const Pool& pool : PoolManager::_instance->pools) n += pool.pooledObject.size();
    return n;
}

// Every pool warmed to `times` its shipped size: the copies rest inactive.
void BM_NsPerPooledCopy(benchmark::State& state) {
    const auto times = static_cast<std::size_t>(state.range(0));
    double shipped = 0, warmed = 0;
    std::size_t shippedCopies = 0, warmedCopies = 0;
    for (auto _ : state) {
        {
            PlayedRun run;
            shipped += Seconds(run.Frames(kMeasuredFrames));
            shippedCopies = PooledCopies();
        }
        PlayedRun run(Bench::kSeed, Bench::kWarmUpFrames, [times] {
            for (Pool& pool : PoolManager::_instance->pools) pool.WarmUp(pool.pooledObject.size() * times);
        });
        warmed += Seconds(run.Frames(kMeasuredFrames));
        warmedCopies = PooledCopies();
        if (!run.Playing()) state.SkipWithError("the run crashed while measured");
    }
    const double frames = static_cast<double>(state.iterations()) * kMeasuredFrames;
    const double extra = static_cast<double>(warmedCopies - shippedCopies);
    state.counters["ns_per_pooled_copy"] = extra > 0 ? (warmed - shipped) * 1e9 / frames / extra : 0;
    state.counters["copies"] = static_cast<double>(warmedCopies);
    state.counters["frame_us"] = warmed * 1e6 / frames;
}
BENCHMARK(BM_NsPerPooledCopy)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
