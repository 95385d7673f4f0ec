// One play frame drawn at 1280 × 720 off screen, as --screenshot draws it.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "alloc_counter.h"
#include "played_run.h"
#include "runtime/render/render_system.h"

namespace {

using Bench::Clock;
using Bench::Seconds;

void BM_Render720p(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Bench::PlayedRun run;
    auto renderer = Engine::RenderSystem::CreateOffscreen(run.runtime(), 1280, 720);
    if (!renderer) {
        state.SkipWithError("no software renderer");
        return;
    }
    renderer->enabled = false;
    // Fonts opened and strings rasterised once, as in a frame of a run that has been drawn all along.
    for (int i = 0; i < 120; ++i) {
        run.Frame();
        renderer->DrawFrame();
    }
    Clock::duration drawing{};
    std::uint64_t allocations = 0, repeatAllocations = 0, repeats = 0;
    for (auto _ : state) {
        run.Frame();
        const std::uint64_t before = Bench::Allocations();
        const std::int64_t rendered = renderer->FrameStats().textRenders;
        const auto t0 = Clock::now();
        renderer->DrawFrame();
        drawing += Clock::now() - t0;
        const std::uint64_t made = Bench::Allocations() - before;
        allocations += made;
        // A frame that rasterised no string it had not kept: only what repeats each frame is paid.
        if (renderer->FrameStats().textRenders == rendered) {
            repeatAllocations += made;
            ++repeats;
        }
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["render_ms_720p"] = Seconds(drawing) * 1e3 / frames;
    state.counters["allocs_per_draw"] = static_cast<double>(allocations) / frames;
    state.counters["allocs_per_repeat_draw"] =
        repeats > 0 ? static_cast<double>(repeatAllocations) / static_cast<double>(repeats) : 0;
    state.counters["repeat_draws"] = static_cast<double>(repeats);
    state.counters["sprites"] = renderer->FrameStats().sprites;
}
BENCHMARK(BM_Render720p)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
