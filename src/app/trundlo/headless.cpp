#include "trundlo/headless.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "platform/engine.h"
#include "runtime/render/render_system.h"
#include "runtime/runtime.h"
#include "scenes/game_scene.h"
#include "trundlo/autopilot.h"
#include "trundlo/summary.h"
#include "world/util.h"

namespace Calvora::App {

int RunHeadless(const Options& options) {
    Engine::RuntimeConfig config;
    config.dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
    config.seed = options.seed;
    config.editor = options.dev;
    Engine::Runtime runtime(config);
    Trundlo::Util::Seed(options.seed);

    Scenes::RegisterScenes({});
    RunObserver observer;
    runtime.LoadSceneNow("Game");
    std::unique_ptr<Autopilot> autopilot;
    if (options.autoplay) autopilot = std::make_unique<Autopilot>(options.seed, options.skill);

    // Frames are drawn only when they are wanted as pictures.
    std::unique_ptr<Engine::RenderSystem> renderer;
    if (!options.screenshotDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.screenshotDir, ec);
        renderer = Engine::RenderSystem::CreateOffscreen(runtime, 1280, 720);
        if (!renderer) {
            std::cerr << "trundlo: cannot draw frames for screenshots\n";
            return 1;
        }
        renderer->enabled = false;
    }

    std::int64_t frames = 0;
    // A run is over once its game-over choices are up; a second after that is enough to show them.
    std::int64_t endAt = options.maxFrames;
    while (frames < endAt && !Engine::Application::QuitRequested()) {
        if (autopilot) autopilot->Think();
        const bool shoot = renderer && (frames + 1) % options.every == 0;
        if (renderer) renderer->enabled = shoot;
        runtime.Step();
        ++frames;
        observer.Watch();
        if (observer.choicesOffered && endAt == options.maxFrames) endAt = std::min(endAt, frames + 60);
        if (shoot) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(frames));
            if (!renderer->SaveScreenshot(options.screenshotDir / name)) {
                std::cerr << "trundlo: cannot write " << (options.screenshotDir / name).string() << "\n";
                return 1;
            }
        }
    }
    if (options.summary) std::cout << ToJsonLine(CollectSummary(options.seed, frames, observer)) << std::endl;
    return 0;
}

}  // namespace Calvora::App
