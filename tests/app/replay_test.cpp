// Recorded runs played again: the real executable records a run (headless, in the window, with a
// paid continue) and plays it back headless to the same summary, byte for byte; a file that was cut,
// edited or recorded with other data is refused with the reason and a failing status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"
#include "support/game_run.h"

namespace {

using TestSupport::Front;
using TestSupport::GameRun;
using TestSupport::LastJsonLine;
using TestSupport::RunGame;
using TestSupport::Stderr;

// Binary mode keeps each byte as it was written, since the edits and comparisons work on the exact
// text. A file that cannot be opened reads as an empty string.
std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before a game process opens it. Earlier content is replaced.
void Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The summary line a run printed (its last line of standard output).
std::string SummaryLine(const GameRun& run) {
    // Skips the newlines at the end, then looks back for the one before the last line. For
    // "a\nbc\n", end is 3 and start is 1, so the substring begins at 2 and has 3 - 2 + 1 = 2
    // characters: "bc".
    const auto end = run.out.find_last_not_of('\n');
    // Output that is empty or only newlines has no last line.
    if (end == std::string::npos) return {};
    const auto start = run.out.rfind('\n', end);
    return run.out.substr(start == std::string::npos ? 0 : start + 1,
                          end - (start == std::string::npos ? 0 : start + 1) + 1);
}

struct RecordedRun {
    GameRun run;
    std::filesystem::path replay;
};

// The replay file is put beside the run's data folder, not in it. Replay() uses another data
// folder, so a playback cannot lean on what the recorded run saved.
RecordedRun Record(const std::string& args, const std::filesystem::path& folder,
                   Front front = Front::Headless) {
    RecordedRun r;
    r.replay = folder / "run.replay";
    r.run = RunGame("--summary --record '" + r.replay.string() + "' " + args, folder / "data",
                    Stderr::Dropped, front);
    return r;
}

GameRun Replay(const std::filesystem::path& replay, const std::filesystem::path& folder,
               const std::string& extra = "", Stderr stderrOutput = Stderr::Dropped) {
    return RunGame("--summary --replay '" + replay.string() + "' " + extra, folder / "replay-data",
                   stderrOutput);
}

TEST(ReplayTest, TwentySeedsOfTheAutopilotReplayToTheSameSummary) {
    TestSupport::TempDir folder;
    constexpr int kSeeds = 20;
    struct Outcome {
        RecordedRun recorded;
        GameRun replayed;
    };
    // Indexed by seed, so slot 0 stays unused. The vector has its full size before a thread starts
    // and each thread writes only the slot of its own seed, so no lock is needed.
    std::vector<Outcome> outcomes(kSeeds + 1);
    // A careless autopilot, so many of the runs crash within the bound and end at the choices.
    const auto play = [&](int seed) {
        // A folder for each seed, because Record() gives the replay the same file name every time
        // and parallel runs would overwrite each other.
        const std::filesystem::path dir = folder.Path() / std::to_string(seed);
        std::filesystem::create_directories(dir);
        outcomes[seed].recorded =
            Record("--autoplay --skill 0.5 --max-frames 2400 --seed " + std::to_string(seed), dir);
        outcomes[seed].replayed = Replay(outcomes[seed].recorded.replay, dir);
    };
    // Half the hardware threads, but at least one: hardware_concurrency() may return 0, and a step
    // of 0 would keep the loop below from ever advancing.
    const int parallel = static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2));
    // Seeds go in batches, each finished before the next starts. With 6 in parallel they are 1-6,
    // 7-12, 13-18 and 19-20, the last one cut by the kSeeds bound.
    for (int first = 1; first <= kSeeds; first += parallel) {
        std::vector<std::thread> runs;
        for (int seed = first; seed < first + parallel && seed <= kSeeds; ++seed)
            runs.emplace_back(play, seed);
        // Every thread must be joined before the vector goes out of scope, as destroying a
        // joinable thread ends the program. It also makes the outcomes complete before the checks
        // read them.
        for (auto& t : runs) t.join();
    }
    int crashed = 0;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        const Outcome& o = outcomes[seed];
        ASSERT_EQ(o.recorded.run.exitCode, 0) << "seed " << seed;
        ASSERT_EQ(o.replayed.exitCode, 0) << "seed " << seed << ": " << o.replayed.out;
        const std::string recorded = SummaryLine(o.recorded.run);
        // Makes sure there is a summary to compare; two runs that printed nothing would otherwise
        // count as equal. The comparison itself is on the raw text, so a change in field order or
        // number format fails too.
        ASSERT_TRUE(LastJsonLine(o.recorded.run.out).is_object()) << "seed " << seed;
        EXPECT_EQ(SummaryLine(o.replayed), recorded) << "seed " << seed;
        if (LastJsonLine(o.recorded.run.out)["crashed"] == true) ++crashed;
    }
    // Guards what the test covers: if the autopilot became better, matching summaries alone would
    // no longer say anything about replayed crashes.
    EXPECT_GE(crashed, 5) << "too few runs crashed to show the game over replayed";
}

TEST(ReplayTest, ARunWithPaidContinuesReplaysWithoutTheServices) {
    TestSupport::TempDir folder;
    const RecordedRun recorded = Record("--autoplay --skill 0.3 --continues 2 --seed 5", folder.Path());
    ASSERT_EQ(recorded.run.exitCode, 0);
    const nlohmann::json summary = LastJsonLine(recorded.run.out);
    ASSERT_TRUE(summary.is_object());
    // Without two continues taken, the matching summaries below would prove nothing about paid
    // ones.
    ASSERT_EQ(summary["continues"], 2) << "the run took no paid continue to replay";
    // The recording itself has to hold how the continue was paid, since the playback has no wallet
    // to ask.
    EXPECT_NE(Read(recorded.replay).find("\"continue\",\"zinnets\""), std::string::npos);

    // The services are not there for the replay: its data folder is fresh and nothing is started.
    const GameRun replayed = Replay(recorded.replay, folder.Path());
    ASSERT_EQ(replayed.exitCode, 0) << replayed.out;
    EXPECT_EQ(SummaryLine(replayed), SummaryLine(recorded.run));
    // A wallet folder here would mean that the playback had opened a wallet of its own.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "replay-data" / "wallet"));
}

TEST(ReplayTest, ARunRecordedInTheWindowReplaysHeadlessToTheSameSummary) {
    TestSupport::TempDir folder;
    const RecordedRun recorded = Record("--autoplay --seed 4 --max-frames 480", folder.Path(), Front::Window);
    ASSERT_EQ(recorded.run.exitCode, 0) << recorded.run.out;
    ASSERT_TRUE(LastJsonLine(recorded.run.out).is_object()) << recorded.run.out;
    const GameRun replayed = Replay(recorded.replay, folder.Path());
    ASSERT_EQ(replayed.exitCode, 0) << replayed.out;
    EXPECT_EQ(SummaryLine(replayed), SummaryLine(recorded.run));
    // And in the window again, where only the recording plays.
    const GameRun watched = RunGame("--summary --replay '" + recorded.replay.string() + "'",
                                    folder.Path() / "watch-data", Stderr::Dropped, Front::Window);
    ASSERT_EQ(watched.exitCode, 0) << watched.out;
    EXPECT_EQ(SummaryLine(watched), SummaryLine(recorded.run));
}

// The only recording in these tests made without --autoplay, so playback is shown to work for more
// than autopilot runs.
TEST(ReplayTest, AGameSceneRunWithoutTheMenuReplaysToTheSameSummary) {
    TestSupport::TempDir folder;
    const RecordedRun recorded = Record("--seed 9 --max-frames 900", folder.Path());
    ASSERT_EQ(recorded.run.exitCode, 0);
    const GameRun replayed = Replay(recorded.replay, folder.Path());
    ASSERT_EQ(replayed.exitCode, 0) << replayed.out;
    EXPECT_EQ(SummaryLine(replayed), SummaryLine(recorded.run));
}

// One genuine recording, then edited in every way a file can go wrong.
class ReplayRefusalTest : public ::testing::Test {
protected:
    // Recorded once for the whole suite, since it takes a real run of the game. The tests share
    // the text and the file, so they must edit copies and leave run.replay as it is.
    static void SetUpTestSuite() {
        folder_ = new TestSupport::TempDir();
        const RecordedRun recorded =
            Record("--autoplay --skill 0.3 --max-frames 1500 --seed 2", folder_->Path());
        ASSERT_EQ(recorded.run.exitCode, 0);
        genuine_ = new std::string(Read(recorded.replay));
    }
    // If the recording failed, genuine_ is still null, and deleting a null pointer does nothing.
    static void TearDownTestSuite() {
        delete genuine_;
        delete folder_;
    }
    // Drops the newline of each line and Join() puts one back after each, so a file that ends in a
    // newline survives the round trip unchanged.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::stringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static std::string Join(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        return text;
    }
    // Event lines are JSON arrays and start with '['. The end record is an object, so it is not
    // counted.
    static std::size_t Events(const std::vector<std::string>& lines) {
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(), [](const std::string& l) { return !l.empty() && l[0] == '['; }));
    }
    // Changes the first match only. Text that is not found fails the test by name, so a change of
    // the file format shows up as an edit that no longer applies, not as a puzzling run of an
    // unchanged file.
    static std::string Replace(std::string text, const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    }

    static inline TestSupport::TempDir* folder_ = nullptr;
    static inline std::string* genuine_ = nullptr;
};

// The control for the refusals below: the same file plays when nothing is edited, so a refusal
// comes from the edit.
TEST_F(ReplayRefusalTest, TheGenuineFileReplays) {
    const GameRun run = Replay(folder_->Path() / "run.replay", folder_->Path());
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(LastJsonLine(run.out).is_object());
}

TEST_F(ReplayRefusalTest, EditedCutOrForeignFilesAreRefusedWithTheReason) {
    const std::string& g = *genuine_;
    const std::vector<std::string> lines = Lines(g);
    ASSERT_GT(lines.size(), 6u);
    struct Case {
        const char* name;
        std::function<std::string()> edit;
        const char* reason;
    };
    // Each case pairs one edit with words its refusal must contain, so a file refused for some
    // other reason fails the test. Edits work on copies and keep the rest of the file valid where
    // they can, to reach the check they are meant for. The over-long line, for example, is 2u <<
    // 20 = 2,097,152 spaces.
    const std::vector<Case> cases{
        {"empty", [] { return std::string(); }, "empty"},
        {"cut mid-line", [&] { return g.substr(0, g.size() / 2); }, "cut short"},
        {"cut at a line (no end record)",
         [&] { return Join(std::vector<std::string>(lines.begin(), lines.end() - 1)); }, "cut short"},
        {"an event line dropped",
         [&] {
             std::vector<std::string> l = lines;
             // The end record still holds the old number of events, now one more than the file
             // has.
             l.erase(l.begin() + 2);
             return Join(l);
         },
         "counts"},
        {"not a replay", [&] { return Replace(g, "\"trundlo-replay\"", "\"other-format\""); },
         "not a replay"},
        {"an unknown version", [&] { return Replace(g, "\"version\":1", "\"version\":2"); }, "version 2"},
        {"other data", [&] { return Replace(g, "\"world.json\":\"", "\"world.json\":\"0"); }, "world.json"},
        {"a data file left out", [&] { return Replace(g, ",\"world.json\"", ",\"xworld.json\""); },
         "world.json"},
        {"a seed out of range", [&] { return Replace(g, "\"seed\":2", "\"seed\":-2"); }, "seed"},
        {"a huge view", [&] { return Replace(g, "\"view\":[", "\"view\":[99999999,"); }, "view"},
        {"an event out of order",
         [&] {
             std::vector<std::string> l = lines;
             // Moves a later event ahead of earlier ones while the number of events stays right.
             std::swap(l[1], l[3]);
             return Join(l);
         },
         "comes before"},
        {"an event past the end",
         [&] {
             std::vector<std::string> l = lines;
             // The end moves to frame 1, but the count is kept true with Events(), so the refusal
             // cannot come from a wrong count.
             l.back() = "{\"end\":1,\"events\":" + std::to_string(Events(l)) + "}";
             return Join(l);
         },
         "after the end"},
        {"an unknown event kind", [&] { return Replace(g, "\"down\"", "\"teleport\""); }, "unknown event"},
        {"a position off the view",
         [&] {
             std::vector<std::string> l = lines;
             // 1e300 is a valid, finite JSON number, so it gets past parsing and has to be caught
             // by its range. The line replaces an event and keeps the count.
             l[1] = "[1,\"down\",1e300,10,-1]";
             return Join(l);
         },
         "not a position"},
        {"a position that is not a number",
         [&] {
             std::vector<std::string> l = lines;
             l[1] = "[1,\"down\",\"x\",10,-1]";
             return Join(l);
         },
         "not a number"},
        {"an event with a field too many",
         [&] {
             std::vector<std::string> l = lines;
             // A home event is just its frame and its kind, as in the line appended in a later
             // case; here it has one field more.
             l[1] = "[1,\"home\",1]";
             return Join(l);
         },
         "fields"},
        {"garbage in a line",
         [&] {
             std::vector<std::string> l = lines;
             l[2] = "{{{{";
             return Join(l);
         },
         "not JSON"},
        {"a line after the end", [&] { return g + "[1,\"home\"]\n"; }, "follows the end"},
        {"answers that are not answers", [&] { return Replace(g, "\"messages\":[", "\"messages\":[1,"); },
         "messages"},
        {"a line too long", [&] { return Replace(g, "\n", "\n" + std::string(2u << 20, ' ') + "\n"); },
         "longer"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = folder_->Path() / "edited.replay";
        Write(file, c.edit());
        // Standard error is kept, unlike in the other replays, because the reason is looked for in
        // the run's output.
        const GameRun run = Replay(file, folder_->Path(), "", Stderr::Kept);
        EXPECT_NE(run.exitCode, 0) << c.name << " was played: " << run.out.substr(0, 400);
        EXPECT_NE(run.out.find("cannot replay"), std::string::npos)
            << c.name << ": " << run.out.substr(0, 400);
        EXPECT_NE(run.out.find(c.reason), std::string::npos) << c.name << ": " << run.out.substr(0, 400);
        // A script that reads the last line must not find a result for a refused file.
        EXPECT_FALSE(LastJsonLine(run.out).is_object()) << c.name << " printed a summary";
    }
}

TEST_F(ReplayRefusalTest, AReplayOfOtherGameDataIsRefused) {
    // The same build reading a world that was changed since the run was recorded.
    const std::filesystem::path assets = folder_->Path() / "assets";
    std::filesystem::copy(TRUNDLO_ASSETS_DIR, assets, std::filesystem::copy_options::recursive);
    // One more newline leaves the JSON's meaning as it was and changes only the file's bytes, so
    // even an edit without effect on play counts as other data.
    Write(assets / "world.json", Read(assets / "world.json") + "\n");
    const GameRun run = Replay(folder_->Path() / "run.replay", folder_->Path(),
                               "--assets '" + assets.string() + "'", Stderr::Kept);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.out.find("other game data"), std::string::npos) << run.out.substr(0, 400);
    EXPECT_NE(run.out.find("world.json"), std::string::npos);
}

TEST_F(ReplayRefusalTest, AFileLargerThanAReplayCanBeIsRefusedUnread) {
    const std::filesystem::path file = folder_->Path() / "huge.replay";
    { std::ofstream(file, std::ios::binary) << *genuine_; }
    // Grows the file to 64u << 20 = 67,108,864 bytes. Its beginning is still the genuine
    // recording, and the stream above is closed by its own block before the size changes.
    std::filesystem::resize_file(file, 64u << 20);
    const GameRun run = Replay(file, folder_->Path(), "", Stderr::Kept);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.out.find("larger than a replay"), std::string::npos) << run.out.substr(0, 400);
}

TEST(ReplayOptionsTest, AReplayIsNotMixedWithTheOptionsOfANewRun) {
    TestSupport::TempDir folder;
    // No x.replay is created, yet the status is 2, for usage, and not the 1 of a missing file
    // below: the clash of options is what gets reported.
    const GameRun run = RunGame("--replay x.replay --autoplay", folder.Path(), Stderr::Kept);
    EXPECT_EQ(run.exitCode, 2) << run.out;
    const GameRun missing =
        RunGame("--replay '" + (folder.Path() / "none.replay").string() + "'", folder.Path(), Stderr::Kept);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("cannot replay"), std::string::npos) << missing.out;
}

}  // namespace
