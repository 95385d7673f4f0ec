/*
 * Builds a run whose runtime, pilot and Util share one seed, then advances it frame by frame with
 * the autopilot in the loop.
 */
#include "played_run.h"

#include <stdexcept>
#include <string>

#include "flow/game_controller.h"
#include "platform/engine.h"
#include "scenes/game_scene.h"
#include "world/util.h"

namespace Bench {

namespace {
Engine::RuntimeConfig Config(std::uint32_t seed) {
    Engine::RuntimeConfig c;
    c.seed = seed;
    return c;
}
}  // namespace

PlayedRun::PlayedRun(std::uint32_t seed, int warmUpFrames, const std::function<void()>& prepare)
    : runtime_(Config(seed)), pilot_(seed, 1.0) {
    Engine::Logging::SetStderrLevel(Engine::LogLevel::Error);
    Calvora::Trundlo::Util::Seed(seed);
    if (auto scenes = Calvora::Scenes::RegisterScenes({}); !scenes)
        throw std::runtime_error("the shipped assets are refused: " + scenes.error());
    runtime_.LoadSceneNow("Game");
    if (prepare) prepare();
    // Warm-up goes through Frame, so the pilot plays it too: the default 3600 frames are a minute
    // at 60 a second.
    for (int i = 0; i < warmUpFrames; ++i) Frame();
}

void PlayedRun::Frame() {
    pilot_.Think();
    runtime_.Step();
}

Clock::duration PlayedRun::Frames(int frames) {
    const auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) Frame();
    // The span carries about one clock reading, however many frames are played.
    return Clock::now() - t0;
}

double ClockReadSeconds() {
    constexpr int kReadings = 200000;
    const auto t0 = Clock::now();
    Clock::time_point last = t0;
    // Keeping the last reading makes the span exactly 200000 gaps, with no extra call to end it.
    for (int i = 0; i < kReadings; ++i) last = Clock::now();
    return Seconds(last - t0) / kReadings;
}

bool PlayedRun::Playing() const {
    // Any state but GameOver counts as playing.
    return Calvora::Trundlo::GameController::CurrentGameState() != Calvora::Trundlo::GameState::GameOver;
}

}  // namespace Bench
