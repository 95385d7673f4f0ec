/*
 * Writes a replay to a fresh temp folder, starts a child process on it and turns the way that
 * child ends into a score or a failure. The constructor leaves behind either a setup failure or a
 * running child, and Poll() looks at the failure first, then at the child. Once the child has
 * ended, Conclude() maps its ending to an outcome and takes the score from its standard output
 * through ScoreOfSummary(). The folder lives as long as the object and is removed by the
 * destructor.
 */
#include "services/backend/score_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

namespace Calvora::Services::BackendDetail {

namespace {

using Engine::Fail;
using Engine::Backend::ErrorCode;
using Engine::Process::Ending;

Failure Unavailable(std::string detail) {
    return {ErrorCode::VerificationUnavailable, "Score could not be verified", std::move(detail)};
}

// The first line of what the replayer said, short enough for a report.
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    // A line of 500 characters comes out as 303: the first 300 and the dots.
    if (line.size() > 300) line = line.substr(0, 300) + "...";
    return line.empty() ? "no message" : line;
}

Engine::Status WriteReplay(const std::filesystem::path& file, std::string_view replay) {
    // O_EXCL and O_NOFOLLOW refuse a file or link already at this path, and O_CLOEXEC keeps the
    // descriptor out of the child started later.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Fail(std::string("cannot write the replay: ") + std::strerror(errno));
    std::size_t written = 0;
    // write() may take fewer bytes than asked: if it takes 4096 of 10000, the next round starts at
    // offset 4096 and asks for 5904. An interrupted call is simply repeated.
    while (written < replay.size()) {
        const ssize_t n = ::write(fd, replay.data() + written, replay.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Copied before close(), which may overwrite errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            return Fail("cannot write the replay: " + why);
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return {};
}

}  // namespace

ScoreCheck::ScoreCheck(const ScoreVerifierSettings& settings, std::string_view replay) {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "trundlo-replay-XXXXXX").string();
    if (error) pattern = "/tmp/trundlo-replay-XXXXXX";
    // mkdtemp() replaces the XXXXXX in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        setupFailure_ = Unavailable(std::string("cannot make a temp folder: ") + std::strerror(errno));
        return;
    }
    // Set only once the folder exists; while it is empty the destructor has nothing to remove.
    folder_ = name.data();
    const std::filesystem::path file = folder_ / "run.replay";
    if (const Engine::Status written = WriteReplay(file, replay); !written) {
        setupFailure_ = Unavailable(written.error());
        return;
    }
    std::vector<std::string> argv{
        settings.program.string(),  "--replay", file.string(), "--headless", "--summary", "--data",
        (folder_ / "data").string()};
    if (!settings.assetsDir.empty()) argv.insert(argv.end(), {"--assets", settings.assetsDir.string()});
    child_ = std::make_unique<Engine::Process::BoundedChild>(argv, settings.bounds);
}

ScoreCheck::~ScoreCheck() {
    // The child goes before the folder, since its replay and data directory are in there.
    child_.reset();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::optional<Outcome<std::int32_t>> ScoreCheck::Poll() {
    // Must come first: after a failed setup child_ is null.
    if (setupFailure_) return Fail(*setupFailure_);
    if (child_->Poll() == Ending::Running) return std::nullopt;
    return Conclude();
}

Outcome<std::int32_t> ScoreCheck::Conclude() const {
    const auto& child = *child_;
    switch (child.ending()) {
        case Ending::Exited:
            // Only a non-zero exit code blames the replay itself; the other failures here say that
            // the check could not be completed.
            if (child.exitCode() != 0)
                return Fail(Failure{ErrorCode::InvalidReplay, "Invalid replay",
                                    "the replay was refused: " + FirstLine(child.err())});
            if (auto score = ScoreOfSummary(child.out())) return *score;
            return Fail(Unavailable("the replay ended without a summary line"));
        case Ending::TimedOut:
            return Fail(Failure{ErrorCode::VerificationUnavailable, "Score verification timed out",
                                "the replayer was killed: " + child.error()});
        case Ending::NotStarted:
            return Fail(Unavailable("the replayer could not be started: " + child.error()));
        case Ending::OutputTooLarge:
            return Fail(Unavailable("the replayer was killed: " + child.error()));
        // Poll() returns before Conclude() while the child is running, so Running is listed only
        // to complete the switch.
        case Ending::Signalled:
        case Ending::Running:
            break;
    }
    return Fail(Unavailable("the replayer " + child.error() +
                            (child.err().empty() ? std::string() : ": " + FirstLine(child.err()))));
}

// Walks the lines from the end, with `end` just past the current one. For {"score":5} and a
// newline, 12 characters, the first round parses the empty text after the newline, the second
// parses characters 0 to 10 and returns 5.
std::optional<std::int32_t> ScoreOfSummary(const std::string& out) {
    std::size_t end = out.size();
    while (end > 0) {
        const std::size_t start = out.rfind('\n', end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        // With exceptions off, a line that is not JSON gives a discarded value, which fails
        // is_object() and is passed over.
        const nlohmann::json line = nlohmann::json::parse(out.substr(from, end - from), nullptr, false);
        if (line.is_object() && line.contains("score") && line["score"].is_number_integer()) {
            const auto score = line["score"].get<std::int64_t>();
            // A score such as 3000000000, above 2147483647, ends the search with no result instead
            // of falling back to an earlier line.
            if (score < std::numeric_limits<std::int32_t>::min() ||
                score > std::numeric_limits<std::int32_t>::max())
                return std::nullopt;
            return static_cast<std::int32_t>(score);
        }
        if (start == std::string::npos) break;
        end = start;
    }
    return std::nullopt;
}

}  // namespace Calvora::Services::BackendDetail
