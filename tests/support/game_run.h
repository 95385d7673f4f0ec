#pragma once
// Runs the built game executable headless, as a player or a script would, and reads what it prints.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace TestSupport {

struct GameRun {
    int exitCode = -1;  // -1 when the game could not be started or did not exit normally
    std::string out;
};

enum class Stderr { Kept, Dropped };
// Headless frames, or the window on SDL's dummy video driver (muted), so no display is needed.
enum class Front { Headless, Window };

// `trundlo [--headless] --data <data> <args>`; standard error goes into `out` unless dropped.
GameRun RunGame(const std::string& args, const std::filesystem::path& data,
                Stderr stderrOutput = Stderr::Kept, Front front = Front::Headless);

// The last line of `out` as JSON: discarded (is_discarded()) when there is none or it is not JSON.
nlohmann::json LastJsonLine(const std::string& out);

// An autopilot run with --summary and `args`: its summary line, discarded when it printed none.
nlohmann::json AutoplaySummary(const std::string& args, const std::filesystem::path& data);

}  // namespace TestSupport
