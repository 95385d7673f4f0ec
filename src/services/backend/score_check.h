#pragma once
// Proves a submitted score by replaying its run: the replay goes to a private temp folder and the
// game's own program plays it headless in a bounded child process,
//     PROGRAM --replay FILE --headless --summary --data DIR [--assets DIR]
// whose summary line names the score the run reached. The backend cannot replay the run itself: the
// simulation lives in layers above it. Nothing here waits; the frame loop polls.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "flow/replay_format.h"
#include "runtime/process/bounded_process.h"
#include "services/backend/backend_rules.h"

namespace Calvora::Services {

struct ScoreVerifierSettings {
    // The program that replays a run; empty: scores are not checked and are kept as unverified.
    std::filesystem::path program;
    // Handed on as --assets, so the replay runs on the same game data; empty: not passed.
    std::filesystem::path assetsDir;
    Engine::Process::Bounds bounds;
    // A larger replay is refused before anything runs: one the game itself would not play.
    std::size_t maxReplayBytes = Trundlo::Replay::kMaxBytes;
};

namespace BackendDetail {

class ScoreCheck {
public:
    // Writes `replay` to a new 0700 temp folder and starts its replay. A failure to do so is
    // answered by the first Poll().
    ScoreCheck(const ScoreVerifierSettings& settings, std::string_view replay);
    ~ScoreCheck();
    ScoreCheck(const ScoreCheck&) = delete;
    ScoreCheck& operator=(const ScoreCheck&) = delete;

    // Empty while the replay runs; then the score of the replayed run, or why there is none.
    std::optional<Outcome<std::int32_t>> Poll();

private:
    Outcome<std::int32_t> Conclude() const;

    std::filesystem::path folder_;
    std::optional<Failure> setupFailure_;
    std::unique_ptr<Engine::Process::BoundedChild> child_;
};

// Reads the score from a replayer's standard output: its last line that is a JSON object with a
// whole-number "score".
std::optional<std::int32_t> ScoreOfSummary(const std::string& out);

}  // namespace BackendDetail
}  // namespace Calvora::Services
