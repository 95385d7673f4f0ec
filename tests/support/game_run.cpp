/*
 * Assembles a shell command for the game, runs it to its end through a pipe, and turns the
 * captured output into a result or a JSON value. The autoplay helper chains the other two
 * functions and drops standard error, so a log line cannot land after the summary.
 */
#include "support/game_run.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace TestSupport {

GameRun RunGame(const std::string& args, const std::filesystem::path& data, Stderr stderrOutput,
                Front front) {
    const std::string program =
        front == Front::Headless
            ? std::string(TRUNDLO_EXE) + " --headless"
            : std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") + TRUNDLO_EXE + " --mute";
    // The quotes keep a data path with spaces in one piece, while args stays bare so that the
    // shell splits it into separate options.
    const std::string command = program + " --data '" + data.string() + "' " + args +
                                (stderrOutput == Stderr::Kept ? " 2>&1" : " 2>/dev/null");
    GameRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 8192> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) run.out += buffer.data();
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

nlohmann::json LastJsonLine(const std::string& out) {
    // Trailing newlines are skipped first: for "log\n{}\n" end is 5, the newline before it is at
    // 3, and the two characters from 4 are parsed.
    const auto end = out.find_last_not_of('\n');
    if (end == std::string::npos) return nlohmann::json::value_t::discarded;
    const auto start = out.rfind('\n', end);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return nlohmann::json::parse(out.substr(from, end + 1 - from), nullptr, false);
}

nlohmann::json AutoplaySummary(const std::string& args, const std::filesystem::path& data) {
    return LastJsonLine(RunGame("--autoplay --summary " + args, data, Stderr::Dropped).out);
}

}  // namespace TestSupport
