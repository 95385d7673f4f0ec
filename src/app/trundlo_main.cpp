// trundlo: the game, in a window or headless.
#include <cstdlib>
#include <iostream>
#include <optional>

#include "platform/assets.h"
#include "trundlo/desktop.h"
#include "trundlo/headless.h"
#include "trundlo/ledger.h"
#include "trundlo/options.h"
#include "trundlo/replay_player.h"
#include "trundlo/startup_files.h"

// Settles everything that can end the run early before either runner starts: the options, the
// ledger listing, the startup files and the replay. Each failure returns its own exit code here,
// so the runners get a loaded replay, or null when none was asked for.
int main(int argc, char** argv) {
    const Calvora::App::ParseResult parsed = Calvora::App::ParseOptions(argc, argv);
    if (!parsed.options) return parsed.exitCode;
    Calvora::App::Options options = *parsed.options;
    // Answered before the assets folder is set and the startup files are checked, so the listing
    // does not depend on either.
    if (options.ledger)
        return Calvora::App::PrintLedger(options.dataDir.empty() ? Calvora::App::DefaultDataDir()
                                                                 : options.dataDir);
    if (!options.assetsDir.empty()) Engine::Assets::SetDir(options.assetsDir);
    if (auto files = Calvora::App::CheckStartupFiles(); !files)
        return Calvora::App::RefuseToStart(files.error());
    std::optional<Calvora::Trundlo::Replay::Recording> replay;
    if (!options.replayFile.empty()) {
        auto loaded = Calvora::App::LoadReplay(options.replayFile);
        if (!loaded) {
            std::cerr << "trundlo: cannot replay " << options.replayFile.string() << ": " << loaded.error()
                      << "\n";
            return 1;
        }
        replay = std::move(*loaded);
    }
    if (options.headless) {
        // SDL reads these variables when it initialises, so they must be set before the runner;
        // the 1 replaces a value the environment already has.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    if (options.headless) return Calvora::App::RunHeadless(options, replay ? &*replay : nullptr);
    return Calvora::App::RunDesktop(options, replay ? &*replay : nullptr);
}
