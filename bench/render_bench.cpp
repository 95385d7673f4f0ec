// One play frame drawn at 1280 × 720 by SDL's software renderer, as --screenshot draws it.
#include <benchmark/benchmark.h>

#include <cstdlib>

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
    Clock::duration drawing{};
    for (auto _ : state) {
        run.Frame();
        const auto t0 = Clock::now();
        renderer->DrawFrame();
        drawing += Clock::now() - t0;
    }
    state.counters["render_ms_720p"] = Seconds(drawing) * 1e3 / static_cast<double>(state.iterations());
    state.counters["sprites"] = renderer->FrameStats().sprites;
}
BENCHMARK(BM_Render720p)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
