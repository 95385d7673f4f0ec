// The best run kept in the data folder and its ghost: a run that beats the best score leaves its
// replay and its auto's track beside the preferences; the next runs draw that auto faded on the same
// road, and play exactly as they would without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/engine_fixture.h"
#include "support/game_run.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

using TestSupport::GameRun;
using TestSupport::LastJsonLine;
using TestSupport::RunGame;
using TestSupport::Stderr;

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

Picture Load(const std::filesystem::path& file) {
    Picture p;
    int channels = 0;
    unsigned char* pixels = stbi_load(file.string().c_str(), &p.width, &p.height, &channels, 4);
    if (!pixels) return p;
    p.rgba.assign(pixels, pixels + static_cast<std::size_t>(p.width * p.height * 4));
    stbi_image_free(pixels);
    return p;
}

std::string SummaryLine(const GameRun& run) {
    const auto end = run.out.find_last_not_of('\n');
    const auto start = run.out.rfind('\n', end);
    return run.out.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

TEST(GhostTest, TheBestRunIsKeptAndItsGhostIsDrawnFadedWithoutChangingTheRun) {
    TestSupport::TempDir folder;
    const std::filesystem::path bestData = folder.Path() / "best";
    // A careless run that crashes: its score beats the best of a new player.
    const GameRun best = RunGame("--autoplay --skill 0.3 --seed 3 --summary", bestData, Stderr::Dropped);
    ASSERT_EQ(best.exitCode, 0);
    const nlohmann::json bestSummary = LastJsonLine(best.out);
    ASSERT_EQ(bestSummary["crashed"], true);
    ASSERT_TRUE(std::filesystem::exists(bestData / "best-run.replay"));
    ASSERT_TRUE(std::filesystem::exists(bestData / "best-run.ghost"));

    // The kept replay is the best run's: it plays back to its score.
    const GameRun kept = RunGame("--summary --replay '" + (bestData / "best-run.replay").string() + "'",
                                 folder.Path() / "replay", Stderr::Dropped);
    ASSERT_EQ(kept.exitCode, 0) << kept.out;
    EXPECT_EQ(LastJsonLine(kept.out)["score"], bestSummary["score"]);

    // Another seed's run, once beside the best run and once in a folder of its own.
    const std::filesystem::path withGhost = folder.Path() / "ghost", without = folder.Path() / "plain";
    std::filesystem::create_directories(withGhost);
    for (const char* file : {"best-run.replay", "best-run.ghost"})
        std::filesystem::copy_file(bestData / file, withGhost / file);
    const std::string args =
        "--autoplay --skill 0.9 --seed 8 --max-frames 600 --summary --every 20 --screenshot ";
    const GameRun ghosted =
        RunGame(args + "'" + (withGhost / "shots").string() + "'", withGhost, Stderr::Dropped);
    const GameRun plain = RunGame(args + "'" + (without / "shots").string() + "'", without, Stderr::Dropped);
    ASSERT_EQ(ghosted.exitCode, 0);
    ASSERT_EQ(plain.exitCode, 0);
    EXPECT_EQ(SummaryLine(ghosted), SummaryLine(plain)) << "the ghost changed the run";

    // The frames differ only by the ghost: near the auto, and faded (a copy drawn at full strength
    // would change some part by far more than its share).
    int framesWithGhost = 0, compared = 0;
    for (int frame = 20; frame <= 600; frame += 20) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", frame);
        const Picture a = Load(withGhost / "shots" / name), b = Load(without / "shots" / name);
        ASSERT_FALSE(a.rgba.empty()) << name;
        ASSERT_EQ(a.rgba.size(), b.rgba.size()) << name;
        ++compared;
        int differing = 0, strongest = 0, rightmost = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const std::size_t i = static_cast<std::size_t>((y * a.width + x) * 4);
                int change = 0;
                for (int c = 0; c < 3; ++c)
                    change = std::max(change, std::abs(a.rgba[i + c] - b.rgba[i + c]));
                if (change <= 2) continue;
                ++differing;
                strongest = std::max(strongest, change);
                rightmost = std::max(rightmost, x);
            }
        if (differing > 300) ++framesWithGhost;
        EXPECT_LE(strongest, 170) << name << ": the ghost is not faded";
        EXPECT_LT(rightmost, a.width / 2) << name << ": something other than the ghost changed";
    }
    EXPECT_EQ(compared, 30);
    EXPECT_GE(framesWithGhost, 10) << "the ghost is not drawn";
}

TEST(GhostTest, ADamagedGhostIsLeftOutAndTheGamePlays) {
    TestSupport::TempDir folder;
    std::filesystem::create_directories(folder.Path());
    {
        std::ofstream(folder.Path() / "best-run.ghost")
            << "{\"format\":\"trundlo-ghost\",\"version\":1,\"every\":4,\"points\":3}\n1 2\nx\n";
    }
    const GameRun run =
        RunGame("--autoplay --seed 2 --max-frames 300 --summary", folder.Path(), Stderr::Kept);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(LastJsonLine(run.out).is_object());
    EXPECT_NE(run.out.find("The best run's ghost is not shown"), std::string::npos);
}

}  // namespace
