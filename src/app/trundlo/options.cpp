/*
 * Turns the command line into an Options value, or into an exit code when there is nothing to run,
 * and works out the default data folder. Options are bound to the fields of one object, so a field
 * keeps its declared default when its option is absent. An absent --data leaves dataDir empty;
 * DefaultDataDir is not applied here.
 */
#include "trundlo/options.h"

#include <SDL.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>

namespace Calvora::App {

namespace {
// CLI11 takes an empty string as accepted and other text as the error. stoll throws when there is
// no number or it does not fit, and both cases fall through to the message that 0 or -5 gets.
const CLI::Validator kPositive(
    [](std::string& text) {
        try {
            if (std::stoll(text) > 0) return std::string();
        } catch (const std::exception&) {
        }
        return "must be a whole number above 0, not '" + text + "'";
    },
    "POSITIVE");
}  // namespace

ParseResult ParseOptions(int argc, char** argv) {
    Options o;
    CLI::App app{"Trundlo: drive the auto through the city."};
    app.add_flag("--headless", o.headless, "Run without a window, frames back to back");
    app.add_flag("--autoplay", o.autoplay, "Let the autopilot play");
    app.add_flag("--summary", o.summary, "Print one JSON line about the run at the end");
    app.add_flag("--dev", o.dev, "Development run");
    app.add_flag("--mute", o.mute, "No sound");
    app.add_option("--skill", o.skill, "How well the autopilot plays, 0 to 1")->check(CLI::Range(0.0, 1.0));
    app.add_option("--seed", o.seed, "Seed of the random sources");
    app.add_option("--max-frames", o.maxFrames, "Stop after this many frames")->check(kPositive);
    app.add_option("--screenshot", o.screenshotDir, "Write PNG frames to this folder");
    app.add_option("--every", o.every, "Frames between screenshots")->check(kPositive);
    app.add_option("--continues", o.continues, "Continues the autopilot pays for with Zinnets")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--shop", o.shop, "Catalog items to buy on the main menu before playing (ITEM[,ITEM...])")
        ->delimiter(',');
    app.add_flag("--ad-continue", o.adContinue, "Continue after a rewarded ad instead of paying Zinnets");
    app.add_option("--data", o.dataDir, "Folder for preferences and local service data");
    app.add_option("--assets", o.assetsDir, "Folder of the game's data files (game.json, world.json, ...)")
        ->check(CLI::ExistingDirectory);
    app.add_flag("--ledger", o.ledger,
                 "Print the data folder's store purchases, money journal and wallet as one JSON object");
    app.add_option("--record", o.recordFile, "Write the run to this file, to be played again with --replay");
    CLI::Option* replay =
        app.add_option("--replay", o.replayFile, "Play a recorded run again, frame for frame");
    // excludes looks a name up among the options already added, so these six must be registered
    // before this loop. The exclusion works in both directions.
    for (const char* played : {"--autoplay", "--record", "--continues", "--shop", "--ad-continue", "--seed"})
        replay->excludes(std::string(played));
    app.add_option("--bundle", o.bundleUrl,
                   "Play a scene bundle's street, fetched from URL (default: the local services' sample)")
        ->expected(0, 1)
        // A recorded run is a run of the program's own street.
        ->excludes("--record")
        ->excludes("--replay");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp is itself a ParseError, so it has to be caught first or --help would end as
        // a usage error with code 2.
        std::cout << app.help();
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& e) {
        std::cerr << "trundlo: " << e.what() << "\n"
                  << "Run with --help for the options.\n";
        return {std::nullopt, 2};
    }
    // Counts tell a typed value from a default: --seed 1 sets seedGiven although seed is 1 anyway.
    // For --bundle the count is needed because the option may stand without an address.
    o.seedGiven = app.count("--seed") > 0;
    o.skillGiven = app.count("--skill") > 0;
    o.maxFramesGiven = app.count("--max-frames") > 0;
    o.bundle = app.count("--bundle") > 0;
    return {o, 0};
}

std::filesystem::path DefaultDataDir() {
    std::filesystem::path dir;
    // SDL allocates this string, so SDL_free must release it. When SDL gives none, the path is put
    // together from HOME, or from the current folder if HOME is unset.
    if (char* pref = SDL_GetPrefPath("", "trundlo")) {
        dir = pref;
        SDL_free(pref);
    } else {
        const char* home = std::getenv("HOME");
        dir = std::filesystem::path(home ? home : ".") / ".local/share/trundlo";
    }
    return dir;
}

}  // namespace Calvora::App
