#include "trundlo/headless.h"

#include <iostream>
#include <memory>

#include "platform/engine.h"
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

    std::int64_t frames = 0;
    while (frames < options.maxFrames && !Engine::Application::QuitRequested()) {
        if (autopilot) autopilot->Think();
        runtime.Step();
        ++frames;
    }
    if (options.summary) std::cout << ToJsonLine(CollectSummary(options.seed, frames, observer)) << std::endl;
    return 0;
}

}  // namespace Calvora::App
