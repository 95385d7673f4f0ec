#include "trundlo/desktop.h"

#include <random>

#include "platform/audio.h"
#include "platform/engine.h"
#include "runtime/render/window.h"
#include "runtime/runtime.h"
#include "scenes/game_scene.h"
#include "world/util.h"

namespace Calvora::App {

int RunDesktop(const Options& options) {
    Engine::RuntimeConfig config;
    config.dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
    config.seed = options.seedGiven ? options.seed : std::random_device{}();
    config.editor = options.dev;
    Engine::Runtime runtime(config);
    Trundlo::Util::Seed(config.seed);

    Engine::DesktopWindow window(runtime);
    if (!window.IsOpen()) return 1;
    Engine::Audio::SetMuted(options.mute);
    if (!options.mute) Engine::Audio::OpenOutput();

    Scenes::RegisterScenes({});
    runtime.LoadSceneNow("Game");
    window.Run();
    Engine::Audio::CloseOutput();
    return 0;
}

}  // namespace Calvora::App
