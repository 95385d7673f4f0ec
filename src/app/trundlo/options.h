#pragma once
// The game's command line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Calvora::App {

struct Options {
    bool headless = false;
    bool autoplay = false;
    bool summary = false;
    bool dev = false;
    bool mute = false;
    double skill = 0.85;
    bool skillGiven = false;
    std::uint32_t seed = 1;
    bool seedGiven = false;
    std::int64_t maxFrames = 36000;
    bool maxFramesGiven = false;
    std::filesystem::path screenshotDir;
    int every = 60;
    std::filesystem::path dataDir;
    // The game's data files; empty: found beside the program (Engine::Assets).
    std::filesystem::path assetsDir;
    // Paid continues the autopilot takes at the game-over choices before it goes home.
    int continues = 0;
    // Catalog items the autopilot buys on the main menu before it plays, in order.
    std::vector<std::string> shop;
    // At the game-over choices the autopilot takes the rewarded ad instead of paying Zinnets.
    bool adContinue = false;
    // Print where the money of the data folder stands, and do nothing else.
    bool ledger = false;
    // Write the run played to this file, to be played again with --replay.
    std::filesystem::path recordFile;
    // Play this recorded run again instead of a new one.
    std::filesystem::path replayFile;
    // Play the street of a scene bundle: the one at bundleUrl, or with no address the sample bundle
    // of the local services.
    bool bundle = false;
    std::string bundleUrl;
};

struct ParseResult {
    std::optional<Options> options;
    int exitCode = 0;  // when there are no options: 0 after --help, 2 after a usage error
};

ParseResult ParseOptions(int argc, char** argv);

// $XDG_DATA_HOME/trundlo (default ~/.local/share/trundlo), created with mode 0700.
std::filesystem::path DefaultDataDir();

}  // namespace Calvora::App
