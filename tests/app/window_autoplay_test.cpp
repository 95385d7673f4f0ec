// The game in its window, as someone watching or recording the autopilot runs it: --autoplay,
// --seed, --max-frames and --summary hold there as they do headless, and the window closes at the
// bound. The window opens on SDL's dummy video driver, so no display is needed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "support/engine_fixture.h"

namespace {

struct GameRun {
    int exitCode = -1;
    std::string out;
};

GameRun RunGame(const std::string& mode, const std::string& args, const std::filesystem::path& data) {
    const std::string command = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") + TRUNDLO_EXE +
                                " " + mode + " --mute --data '" + data.string() + "' " + args +
                                " 2>/dev/null";
    GameRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) run.out += buffer.data();
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

nlohmann::json LastJsonLine(const std::string& out) {
    const auto end = out.find_last_not_of('\n');
    const auto start = out.rfind('\n', end);
    return nlohmann::json::parse(out.substr(start == std::string::npos ? 0 : start + 1, end - start), nullptr,
                                 false);
}

TEST(WindowAutoplayTest, TheWindowPlaysTheSeedsRunToTheBoundAndSummarisesIt) {
    TestSupport::TempDir windowData, headlessData;
    const std::string args = "--autoplay --seed 11 --max-frames 420 --summary";
    const GameRun window = RunGame("", args, windowData.Path());
    ASSERT_EQ(window.exitCode, 0) << window.out;
    const nlohmann::json w = LastJsonLine(window.out);
    ASSERT_TRUE(w.is_object()) << window.out;
    EXPECT_EQ(w["seed"], 11);
    EXPECT_EQ(w["frames"], 420);
    EXPECT_EQ(w["state"], "InGame");
    EXPECT_GT(w["km"].get<double>(), 1) << "the autopilot did not drive in the window";

    const GameRun headless = RunGame("--headless", args, headlessData.Path());
    ASSERT_EQ(headless.exitCode, 0) << headless.out;
    const nlohmann::json h = LastJsonLine(headless.out);
    for (const char* field : {"frames", "km", "coins", "score", "powerups", "forms", "crashed"})
        EXPECT_EQ(w[field], h[field]) << field << ": the window played another run than the seed's";
}

TEST(WindowAutoplayTest, WithoutTheAutopilotTheWindowStillEndsAtTheBound) {
    TestSupport::TempDir data;
    const GameRun run = RunGame("", "--seed 4 --max-frames 90 --summary", data.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const nlohmann::json s = LastJsonLine(run.out);
    ASSERT_TRUE(s.is_object()) << run.out;
    EXPECT_EQ(s["frames"], 90);
    EXPECT_EQ(s["seed"], 4);
}

}  // namespace
