// trundlo: the game, in a window or headless.
#include <cstdlib>

#include "platform/assets.h"
#include "trundlo/desktop.h"
#include "trundlo/headless.h"
#include "trundlo/ledger.h"
#include "trundlo/options.h"
#include "trundlo/startup_files.h"

int main(int argc, char** argv) {
    const Calvora::App::ParseResult parsed = Calvora::App::ParseOptions(argc, argv);
    if (!parsed.options) return parsed.exitCode;
    Calvora::App::Options options = *parsed.options;
    if (options.ledger)
        return Calvora::App::PrintLedger(options.dataDir.empty() ? Calvora::App::DefaultDataDir()
                                                                 : options.dataDir);
    if (!options.assetsDir.empty()) Engine::Assets::SetDir(options.assetsDir);
    if (auto files = Calvora::App::CheckStartupFiles(); !files)
        return Calvora::App::RefuseToStart(files.error());
    if (options.headless) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    if (options.headless) return Calvora::App::RunHeadless(options);
    return Calvora::App::RunDesktop(options);
}
