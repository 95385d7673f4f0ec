#include "trundlo/headless.h"

#include <cstdio>
#include <iostream>

#include "platform/engine.h"
#include "runtime/runtime.h"
#include "scenes/game_scene.h"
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
    runtime.LoadSceneNow("Game");
    std::int64_t frames = 0;
    while (frames < options.maxFrames && !Engine::Application::QuitRequested()) {
        runtime.Step();
        ++frames;
    }
    if (options.summary) std::cout << ToJsonLine(CollectSummary(options.seed, frames)) << std::endl;
    return 0;
}

}  // namespace Calvora::App
