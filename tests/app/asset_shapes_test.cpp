// The real game started on malformed asset and settings files: each shape ends in a message naming
// the file and the path inside it, with exit status 0 (the entry dropped, the game plays) or 1 (the
// file refused, the game does not start), never a signal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "support/engine_fixture.h"

namespace {

using Json = nlohmann::ordered_json;

// One way to spoil a file and how the game must react: change edits the parsed document, message
// is the text expected in the output, and exitCode tells a dropped entry (0) from a refused file
// (1).
struct Shape {
    const char* label;
    const char* file;  // in the assets folder; "ZINNETS_CONFIG" for a wallet settings file
    std::function<void(Json&)> change;
    const char* message;  // after "<folder>/<file>: "
    int exitCode;
    // A variable assignment put before the command. When it is set, message is expected without
    // the file path in front.
    const char* env = "";
};

// Lets GoogleTest show the label in its output, since a Shape holds a function and has no readable
// form of its own.
void PrintTo(const Shape& s, std::ostream* os) {
    *os << s.label;
}

// The defaults describe a run that could not be started: not exited, with a code that matches
// neither expected status.
struct Outcome {
    bool exited = false;
    int exitCode = -1;
    std::string out;
};

// Runs the command in a shell and returns its error output merged with its standard output, since
// a message may be on either.
Outcome RunShell(const std::string& command) {
    Outcome run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) run.out += buffer.data();
    // The pipe is read to its end before this wait, so a long output cannot block the child. The
    // result is a wait status, from which the macros below take the exit code.
    const int status = pclose(pipe);
    run.exited = WIFEXITED(status);
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    return run;
}

class AssetShapeTest : public ::testing::TestWithParam<Shape> {
protected:
    TestSupport::TempDir dir;
};

TEST_P(AssetShapeTest, EndsInAMessageNamingTheFileAndPath) {
    const Shape& shape = GetParam();
    const std::filesystem::path assets = dir.Path() / "assets";
    // The complete real assets are copied and one file is changed, so the rest of the game's data
    // is good and the shipped files stay untouched.
    std::filesystem::copy(TRUNDLO_ASSETS_DIR, assets, std::filesystem::copy_options::recursive);
    const bool wallet = std::string(shape.file) == "ZINNETS_CONFIG";
    const std::filesystem::path file = wallet ? dir.Path() / "wallet.json" : assets / shape.file;
    // Wallet settings are not among the assets, so that document starts as an empty object.
    Json doc = wallet ? Json::object() : Json::parse(std::ifstream(file));
    // Assigning through the index operator creates missing members, so the empty wallet object can
    // become {"app_id": 5}.
    shape.change(doc);
    // A document that is a plain string is written as it is, without JSON quotes. This is how the
    // cut-off world file, which no JSON value could express, reaches the disk.
    std::ofstream(file) << (doc.is_string() ? doc.get<std::string>() : doc.dump(2));

    std::string command = std::string(shape.env) + " ";
    if (wallet) command += "ZINNETS_CONFIG='" + file.string() + "' ";
    command += std::string(TRUNDLO_EXE) + " --headless --max-frames 30 --data '" +
               (dir.Path() / "data").string() + "' --assets '" + assets.string() + "'";
    // Started from the root folder, so the game has to find its files by the full paths it was
    // given, not by the current directory.
    const Outcome run = RunShell("cd / && " + command);
    ASSERT_TRUE(run.exited) << "ended by a signal:\n" << run.out;
    EXPECT_EQ(run.exitCode, shape.exitCode) << run.out;
    const std::string named =
        std::string(shape.env).empty() ? file.string() + ": " + shape.message : shape.message;
    // A search within the whole output, so a shape may give just the start of a longer message.
    EXPECT_NE(run.out.find(named), std::string::npos) << "wanted: " << named << "\n" << run.out;
    if (shape.exitCode == 1) {
        EXPECT_NE(run.out.find("trundlo: not started"), std::string::npos) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, AssetShapeTest,
    ::testing::Values(
        Shape{"wave data as a list", "world.json",
              [](Json& d) {
                  d["coinWaveData"] = Json::array({1, 2});
              },
              "coinWaveData: expected an object with a \"coinWave\" list, found a list; the built-in coin "
              "patterns are used",
              0},
        Shape{"patterns as an object", "world.json",
              [](Json& d) {
                  // The nested braces become an object with one key, not a list, because the inner
                  // pair starts with a string.
                  d["coinWaveData"]["coinWave"] = {{"a", 1}};
              },
              "coinWaveData.coinWave: expected a list of coin patterns, found an object", 0},
        Shape{"cloud x as text", "world.json", [](Json& d) { d["clouds"][1]["x"] = "left"; },
              "clouds[1].x: expected a number, found the string \"left\"; that cloud is left out", 0},
        Shape{"template part x as text", "world.json",
              [](Json& d) { d["templates"]["TarRoad"]["parts"][2]["x"] = "left"; },
              "templates.TarRoad.parts[2].x: expected a number, found the string \"left\"; that part is left "
              "out",
              0},
        Shape{"one bad pattern", "world.json",
              [](Json& d) { d["coinWaveData"]["coinWave"][3]["yPos"] = "high"; },
              "coinWaveData.coinWave[3].yPos: expected a list of 1 or more whole numbers, found the string "
              "\"high\"; that pattern is left out",
              0},
        Shape{"obstacle table short", "world.json", [](Json& d) { d["obstacleData"]["obstacle"].erase(0); },
              "obstacleData.obstacle: expected a list of 10 obstacle entries", 0},
        Shape{"interval not positive", "world.json", [](Json& d) { d["spawner"]["coinSpawnInterval"] = -5; },
              "spawner.coinSpawnInterval: expected a number above 0, found -5", 1},
        Shape{"world not JSON", "world.json", [](Json& d) { d = "{\"ground\": "; },
              "expected a JSON object, found text that is not JSON", 1},
        Shape{"game data as a list", "game.json", [](Json& d) { d = Json::array(); },
              "expected an object, found a list", 1},
        Shape{"sorting layers not a list", "game.json", [](Json& d) { d["sortingLayers"] = 5; },
              "sortingLayers: expected a list of layer names", 1},
        Shape{"negative mass", "player.json", [](Json& d) { d["auto"]["mass"] = -1; },
              "auto.mass: expected a number above 0, found -1", 1},
        Shape{"no gadget segments", "player.json", [](Json& d) { d["gadgetBar"]["segments"] = 0; },
              "gadgetBar.segments: expected a whole number from 1 to 20, found 0", 1},
        Shape{"look part x as text", "player.json", [](Json& d) { d["looks"]["Auto"][0]["x"] = "1"; },
              "looks.Auto[0].x: expected a number, found the string \"1\"; that part is left out", 0},
        Shape{"catalog price as text", "catalog.json",
              [](Json& d) { d["items"][1]["virtualCurrencyPrices"]["RM"] = "a"; },
              "items[1].virtualCurrencyPrices.RM: expected a whole number from 0 to 4294967295, found the "
              "string \"a\"",
              1},
        Shape{"wallet settings value of the wrong kind", "ZINNETS_CONFIG", [](Json& d) { d["app_id"] = 5; },
              "app_id: expected a string, found 5", 1},
        Shape{"wallet environment variable", "ZINNETS_CONFIG", [](Json&) {},
              "ZINNETS_ENVIRONMENT: expected sandbox, development or production, found \"moon\"", 1,
              "ZINNETS_ENVIRONMENT=moon"}),
    [](const ::testing::TestParamInfo<Shape>& test) {
        // Test names may hold just letters, digits and underscores, so "cloud x as text" becomes
        // "cloud_x_as_text". Labels must still differ after this, as duplicate names are refused.
        std::string name = test.param.label;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
