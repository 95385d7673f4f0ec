// The headless game as a player or a script runs it: options, exit codes and the summary line.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/engine_fixture.h"
#include "support/game_run.h"

namespace {

using TestSupport::GameRun;
using TestSupport::LastJsonLine;
using TestSupport::RunGame;

class HeadlessTest : public ::testing::Test {
protected:
    TestSupport::TempDir data;
};

TEST_F(HeadlessTest, BadOptionsAreUsageErrors) {
    for (const char* args : {"--bogus", "--seed x", "--max-frames 0", "--max-frames many", "--every -1"}) {
        const GameRun run = RunGame(args, data.Path());
        EXPECT_EQ(run.exitCode, 2) << args;
        EXPECT_NE(run.out.find("--help"), std::string::npos) << args;
    }
}

TEST_F(HeadlessTest, SummaryCountsTheDistanceFromTheCountdownsEnd) {
    // The countdown panel opens in the first frame and ends 3 s (180 frames) later; from the next
    // frame the auto drives 0.014 km a frame at speed 14, well before any pickup.
    const GameRun run = RunGame("--seed 3 --autoplay --skill 1 --max-frames 780 --summary", data.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const nlohmann::json s = LastJsonLine(run.out);
    EXPECT_EQ(s["seed"], 3);
    EXPECT_EQ(s["frames"], 780);
    EXPECT_NEAR(s["km"].get<double>(), 599 * 0.014, 0.005);
    EXPECT_EQ(s["state"], "InGame");
    EXPECT_EQ(s["score"], s["coins"].get<int>() + 8);
    EXPECT_FALSE(s["crashed"].get<bool>());
    EXPECT_EQ(s["powerups"], 0);
}

TEST_F(HeadlessTest, ACrashedRunEndsWithTheResultScreenAndTheChoices) {
    // An autopilot without skill crashes early; the run then shows its totals and, 3 s later, the
    // game-over choices, and ends.
    const GameRun run = RunGame("--seed 5 --autoplay --skill 0 --summary", data.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const nlohmann::json s = LastJsonLine(run.out);
    ASSERT_TRUE(s["crashed"].get<bool>());
    EXPECT_EQ(s["state"], "GameOver");
    ASSERT_TRUE(s.contains("result"));
    EXPECT_TRUE(s["result"]["choices_offered"].get<bool>());
    EXPECT_EQ(s["result"]["kms"], std::to_string(static_cast<long>(std::nearbyint(s["km"].get<double>()))));
    EXPECT_EQ(s["result"]["coins"], std::to_string(s["coins"].get<int>()));
    EXPECT_LT(s["frames"].get<int>(), 36000);
    EXPECT_GT(s["frames"].get<int>(), s["crash_frame"].get<int>() + 180);
}

TEST_F(HeadlessTest, ScreenshotsShowTheMainMenuApartFromTheRunsFrames) {
    TestSupport::TempDir shots;
    const GameRun run = RunGame(
        "--autoplay --skill 1 --max-frames 120 --every 40 --screenshot '" + shots.Path().string() + "'",
        data.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    int menu = 0, frames = 0;
    for (const auto& entry : std::filesystem::directory_iterator(shots.Path())) {
        const std::string name = entry.path().filename().string();
        menu += name.starts_with("menu-") && name.ends_with(".png");
        frames += name.starts_with("frame-") && name.ends_with(".png");
    }
    EXPECT_EQ(frames, 3) << "frames 40, 80 and 120 of the run";
    EXPECT_GE(menu, 2) << "the main menu stands for at least the frames before play is pressed";
    EXPECT_TRUE(std::filesystem::exists(shots.Path() / "menu-000040.png"));
}

TEST_F(HeadlessTest, TheSameSeedGivesTheSameSummary) {
    const GameRun a = RunGame("--seed 9 --max-frames 2000 --summary", data.Path());
    const GameRun b = RunGame("--seed 9 --max-frames 2000 --summary", data.Path());
    ASSERT_EQ(a.exitCode, 0);
    EXPECT_EQ(LastJsonLine(a.out), LastJsonLine(b.out));
}

}  // namespace
