// The real game playing a scene bundle's street it does not carry: fetched from the local services
// or a test server, checked, played headless; refused on the loading screen when a file is corrupted
// or cut short; played from the cache on a second start with the server down.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "support/engine_fixture.h"
#include "support/fault_server.h"
#include "support/game_run.h"

namespace {

using TestSupport::Front;
using TestSupport::GameRun;
using TestSupport::LastJsonLine;
using TestSupport::RunGame;
using TestSupport::Stderr;

// Runs the real game on a scene bundle from the local services or from a FaultServer holding the
// shipped sample's files, then judges it by its exit code, its printed text, its last JSON line
// and the files it left. Each test owns a data folder, which carries the bundle cache from one
// start to the next, and a folder for screenshots. A test may alter one served file or stop the
// server before the start it wants to check.
std::string Shipped(const std::string& name) {
    std::ifstream in(std::filesystem::path(TRUNDLO_ASSETS_DIR) / "bundles" / "night-street" / name,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shipped sample's files at /<folder>/ on `server`, but for `left` (served otherwise).
void ServeShipped(TestSupport::FaultServer& server, const std::string& folder, const std::string& left = {}) {
    // A caller that leaves out world.json still serves the shipped manifest, so the hash recorded
    // there is that of the good file and an altered body cannot match it.
    for (const char* name : {"manifest.json", "world.json", "popups.json", "pages.json"})
        if (name != left) server.Respond("GET", "/" + folder + "/" + name, 200, Shipped(name));
}

// An empty prefix matches every name and so counts the whole folder. With the error_code overload
// a missing folder yields an end iterator, and the count is 0 instead of an exception.
int Count(const std::filesystem::path& folder, const std::string& prefix) {
    int n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        n += entry.path().filename().string().starts_with(prefix);
    return n;
}

// GoogleTest builds a new fixture for each test, so both folders start out fresh there, while two
// starts within one test share what the first left in data.
class BundleRunTest : public ::testing::Test {
protected:
    TestSupport::TempDir data;
    TestSupport::TempDir shots;
};

TEST_F(BundleRunTest, TheSampleStreetIsDownloadedFromTheLocalServicesAndPlayed) {
    const GameRun run =
        RunGame("--bundle --autoplay --skill 1 --max-frames 600 --summary --every 300 --screenshot '" +
                    shots.Path().string() + "'",
                data.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("playing \"NightStreet\" from the scene bundle night-street (downloaded)"),
              std::string::npos)
        << run.out;
    const nlohmann::json s = LastJsonLine(run.out);
    EXPECT_EQ(s["frames"], 600);
    EXPECT_EQ(s["state"], "InGame");
    EXPECT_GT(s["km"].get<double>(), 5);
    EXPECT_TRUE(std::filesystem::exists(shots.Path() / "frame-000600.png"));
    // The sample is a manifest and three other files; the manifest is kept apart from them, which
    // gives three here and one below.
    EXPECT_EQ(Count(data.Path() / "bundles" / "files", ""), 3);
    EXPECT_EQ(Count(data.Path() / "bundles" / "manifests", ""), 1);
}

TEST_F(BundleRunTest, TheWindowPlaysTheStreetOnceItIsInAndKeepsTheLoadingScreenWhenItIsNot) {
    const GameRun run = RunGame("--bundle --autoplay --skill 1 --max-frames 300 --summary", data.Path(),
                                Stderr::Kept, Front::Window);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("playing \"NightStreet\" from the scene bundle night-street"), std::string::npos)
        << run.out;
    const nlohmann::json s = LastJsonLine(run.out);
    EXPECT_EQ(s["frames"], 300);
    EXPECT_EQ(s["state"], "InGame");

    // Nothing listens on this port, so the connection is refused. The window still exits with 0
    // and prints a summary with 0 km, where a headless start that cannot load its bundle exits
    // with 1.
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(TestSupport::FaultServer::ClosedPort()) + "/m.json";
    const GameRun refused = RunGame("--bundle " + closed + " --max-frames 120 --summary", data.Path(),
                                    Stderr::Kept, Front::Window);
    ASSERT_EQ(refused.exitCode, 0) << refused.out;
    EXPECT_NE(refused.out.find("Scene bundle not loaded: connection refused"), std::string::npos)
        << refused.out;
    EXPECT_EQ(refused.out.find("playing"), std::string::npos);
    EXPECT_EQ(LastJsonLine(refused.out)["km"], 0.0) << "nothing was played";
}

TEST_F(BundleRunTest, ASecondStartPlaysTheCachedBundleWithTheServerDown) {
    TestSupport::FaultServer server;
    ServeShipped(server, "night");
    const std::string args = "--bundle " + server.Url("/night/manifest.json") + " --max-frames 120 --summary";
    const GameRun first = RunGame(args, data.Path());
    ASSERT_EQ(first.exitCode, 0) << first.out;
    EXPECT_NE(first.out.find("(downloaded)"), std::string::npos) << first.out;
    // The second start uses the same data folder and URL, so with the server stopped the bundle
    // can only come from the cache.
    server.Stop();
    const GameRun second = RunGame(args, data.Path());
    ASSERT_EQ(second.exitCode, 0) << second.out;
    EXPECT_NE(second.out.find("playing \"NightStreet\" from the scene bundle night-street (from the cache)"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(LastJsonLine(second.out)["frames"], 120);
}

TEST_F(BundleRunTest, ACorruptedOrCutShortDownloadStaysOnTheLoadingScreenWithTheError) {
    TestSupport::FaultServer server;
    const std::string world = Shipped("world.json");
    std::string corrupted = world;
    // Flipping one bit leaves the length as it was, so the size cannot give the damage away and
    // the hash has to.
    corrupted[corrupted.size() / 2] ^= 0x20;
    ServeShipped(server, "bad", "world.json");
    server.Respond("GET", "/bad/world.json", 200, corrupted);
    ServeShipped(server, "cut", "world.json");
    // The reply announces the full length but its body stops halfway: a file of 1001 bytes would
    // be reported as 500 of 1001.
    server.TruncatedBody("/cut/world.json", world.size(), world.size() / 2);
    const struct {
        const char* folder;
        std::string shown;
    } cases[] = {
        {"bad",
         "Scene bundle not loaded: world.json: its SHA-256 is not the manifest's; the download is corrupted"},
        {"cut", "Scene bundle not loaded: world.json: reply cut short: got " +
                    std::to_string(world.size() / 2) + " of " + std::to_string(world.size()) + " bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::filesystem::path pictures = shots.Path() / c.folder;
        const GameRun run =
            RunGame("--bundle " + server.Url(std::string("/") + c.folder + "/manifest.json") +
                        " --autoplay --summary --every 20 --screenshot '" + pictures.string() + "'",
                    data.Path());
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find("trundlo: " + c.shown), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("playing"), std::string::npos);
        EXPECT_TRUE(LastJsonLine(run.out).is_discarded()) << "no run was played";
        // The loading screen, with the reason on it, is all that was drawn.
        EXPECT_GE(Count(pictures, "menu-"), 2);
        EXPECT_EQ(Count(pictures, "frame-"), 0);
        // Both cases share one data folder, so this also shows that the first left no manifest
        // behind for the second.
        EXPECT_FALSE(std::filesystem::exists(data.Path() / "bundles" / "manifests"));
    }
}

}  // namespace
