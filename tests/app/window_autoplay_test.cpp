// The game in its window, as someone watching or recording the autopilot runs it: --autoplay,
// --seed, --max-frames and --summary hold there as they do headless, and the window closes at the
// bound. The window opens on SDL's dummy video driver, so no display is needed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/engine_fixture.h"
#include "support/game_run.h"

namespace {

using TestSupport::Front;
using TestSupport::GameRun;
using TestSupport::LastJsonLine;
using TestSupport::RunGame;
using TestSupport::Stderr;

TEST(WindowAutoplayTest, TheWindowPlaysTheSeedsRunToTheBoundAndSummarisesIt) {
    TestSupport::TempDir windowData, headlessData;
    const std::string args = "--autoplay --seed 11 --max-frames 420 --summary";
    const GameRun window = RunGame(args, windowData.Path(), Stderr::Dropped, Front::Window);
    ASSERT_EQ(window.exitCode, 0) << window.out;
    const nlohmann::json w = LastJsonLine(window.out);
    ASSERT_TRUE(w.is_object()) << window.out;
    EXPECT_EQ(w["seed"], 11);
    EXPECT_EQ(w["frames"], 420);
    EXPECT_EQ(w["state"], "InGame");
    EXPECT_GT(w["km"].get<double>(), 1) << "the autopilot did not drive in the window";

    const GameRun headless = RunGame(args, headlessData.Path(), Stderr::Dropped);
    ASSERT_EQ(headless.exitCode, 0) << headless.out;
    const nlohmann::json h = LastJsonLine(headless.out);
    for (const char* field : {"frames", "km", "coins", "score", "powerups", "forms", "crashed"})
        EXPECT_EQ(w[field], h[field]) << field << ": the window played another run than the seed's";
}

TEST(WindowAutoplayTest, WithoutTheAutopilotTheWindowStillEndsAtTheBound) {
    TestSupport::TempDir data;
    const GameRun run =
        RunGame("--seed 4 --max-frames 90 --summary", data.Path(), Stderr::Dropped, Front::Window);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const nlohmann::json s = LastJsonLine(run.out);
    ASSERT_TRUE(s.is_object()) << run.out;
    EXPECT_EQ(s["frames"], 90);
    EXPECT_EQ(s["seed"], 4);
}

}  // namespace
