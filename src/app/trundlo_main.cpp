// trundlo: the game, in a window or headless.
#include <cstdlib>

#include "trundlo/desktop.h"
#include "trundlo/headless.h"
#include "trundlo/options.h"

int main(int argc, char** argv) {
    const Calvora::App::ParseResult parsed = Calvora::App::ParseOptions(argc, argv);
    if (!parsed.options) return parsed.exitCode;
    Calvora::App::Options options = *parsed.options;
    if (options.headless) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    if (options.headless) return Calvora::App::RunHeadless(options);
    return Calvora::App::RunDesktop(options);
}
