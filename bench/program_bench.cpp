// The real program's path, in-process: the whole headless autopilot command end to end, and a
// first start with an empty data folder up to the first frame.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <unistd.h>
#include <ctime>
#include <filesystem>

#include <iostream>
#include <sstream>
#include <string>

#include "platform/engine.h"
#include "played_run.h"
#include "runtime/runtime.h"
#include "scenes/boot_scene.h"
#include "scenes/game_scene.h"
#include "services/local_services.h"
#include "trundlo/headless.h"
#include "trundlo/options.h"
#include "world/util.h"

namespace {

using Bench::Clock;
using Bench::Seconds;

// A data folder of its own, empty, removed afterwards.
struct EmptyDataFolder {
    EmptyDataFolder() {
        path = std::filesystem::temp_directory_path() /
               ("trundlo-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        std::filesystem::remove_all(path);
    }
    ~EmptyDataFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
    static inline int made = 0;
};

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// trundlo --headless --autoplay --skill 1 --max-frames 36000 --summary: boot, main menu, play.
// Simulated seconds are the run's counted frames, read from its summary line, at 60 a second; CPU
// seconds are the process's, the local services' threads included.
void BM_RealtimeFactorEndToEnd(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Engine::Logging::SetStderrLevel(Engine::LogLevel::Error);
    double simulated = 0, cpu = 0;
    for (auto _ : state) {
        EmptyDataFolder data;
        Calvora::App::Options options;
        options.headless = options.autoplay = options.summary = true;
        options.skill = 1;
        options.skillGiven = true;
        options.maxFrames = 36000;
        options.maxFramesGiven = true;
        options.seed = Bench::kSeed;
        options.dataDir = data.path;
        std::ostringstream out;
        std::streambuf* const cout = std::cout.rdbuf(out.rdbuf());
        const double c0 = ProcessCpuSeconds();
        const int code = Calvora::App::RunHeadless(options);
        cpu += ProcessCpuSeconds() - c0;
        std::cout.rdbuf(cout);
        if (code != 0) state.SkipWithError("the headless run failed");
        const auto summary = nlohmann::json::parse(out.str(), nullptr, false);
        if (summary.is_discarded())
            state.SkipWithError("no summary line");
        else
            simulated += summary.value("frames", 0.0) / 60.0;
    }
    state.counters["realtime_factor_end_to_end"] = simulated / cpu;
}
BENCHMARK(BM_RealtimeFactorEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the program does from its start to its first frame with --autoplay and nothing stored yet.
void BM_FirstStartToFirstFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Engine::Logging::SetStderrLevel(Engine::LogLevel::Error);
    Clock::duration spent{};
    for (auto _ : state) {
        EmptyDataFolder data;
        const auto t0 = Clock::now();
        {
            Engine::RuntimeConfig config;
            config.dataDir = data.path;
            config.seed = Bench::kSeed;
            Engine::Runtime runtime(config);
            Calvora::Trundlo::Util::Seed(Bench::kSeed);
            if (auto scenes = Calvora::Scenes::RegisterScenes({}); !scenes)
                state.SkipWithError("the shipped assets are refused");
            Calvora::Services::LocalServices services;
            Calvora::Services::LocalServicesOptions serviceOptions;
            serviceOptions.dataFolder = data.path;
            if (const Engine::Status started = services.Start(runtime, serviceOptions); !started)
                state.SkipWithError(started.error().c_str());
            Calvora::Scenes::BootOptions boot;
            boot.wallet = services.WalletConfig();
            Calvora::Scenes::RegisterBootScene(boot);
            runtime.LoadSceneNow("Boot");
            runtime.Step();
            spent += Clock::now() - t0;
        }
    }
    state.counters["first_start_ms"] = Seconds(spent) * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
