/*
 * Turns world.json, from disk or from text, into a WorldConfig laid over built-in values.
 * LoadWorldConfig and ParseWorldConfig differ only in how they get the document; both hand it to
 * ReadWorldConfig, which starts from DefaultWorldConfig, reads the plain settings section by
 * section, and then passes the lists and tables to the helpers. Plain settings that break a rule
 * refuse the file, while the helpers drop a bad entry and keep a fallback. The Document collects
 * the problems on the way, and they are copied into the config at the very end, together with the
 * refused flag.
 */
#include "scenes/world_config.h"

#include <tuple>
#include <utility>

#include "platform/assets.h"
#include "platform/json_reader.h"
#include "platform/render.h"
#include "scenes/placed_part.h"

namespace Calvora::Scenes {

namespace {

using Engine::Json::Document;
using Engine::Json::Kind;
using Engine::Json::Node;
using Engine::Json::Range;

// Counts that become objects made at scene load stay far below anything that could exhaust memory.
constexpr int kMostCoaches = 40;
// Bounds the copies of a single template, not the total over all of them.
constexpr int kMostPrewarmed = 200;
// Applies to columns and rows separately, so one body can carry up to 40 x 40 = 1600 windows.
constexpr int kMostWindowCells = 40;

// An [x, y] pair; absent keeps `out`, anything else drops the member with a problem.
void ReadPair(Document& file, const Node& node, Engine::Vector2& out) {
    if (!node.Present()) return;
    if (auto pair = node.Floats(2, 2)) {
        out = {(*pair)[0], (*pair)[1]};
        return;
    }
    file.Drop(node.Problem("a list of 2 numbers [x, y]") + "; the default is used");
}

// Optional members of a look entry: a bad one keeps its default.
template <class Read, class T>
void ReadMember(Document& file, const Node& node, T& out, Read read) {
    if (!node.Present()) return;
    if (auto value = read(node))
        out = *value;
    else
        file.Drop(value.error() + "; the default is used");
}

// Always returns a usable look. The body starts as the template's own name, so an entry that is
// not an object, or that has no "body", still draws the sprite named after its pool.
WorldLook ReadLook(Document& file, const std::string& name, const Node& entry) {
    WorldLook look;
    look.body = name;
    if (!entry.IsObject()) {
        file.Drop(entry.Problem("an object") + "; the template draws its own-named sprite");
        return look;
    }
    ReadMember(file, entry["body"], look.body, [](const Node& n) { return n.String(true); });
    ReadMember(file, entry["lift"], look.lift, [](const Node& n) { return n.Float(); });
    ReadMember(file, entry["alpha"], look.alpha, [](const Node& n) { return n.Float(Range::Between(0, 1)); });
    // The range starts at -1 so that a file can state the default outright, which leaves the count
    // to the pool's kind. 0 is a different request: no copies at load.
    ReadMember(file, entry["prewarm"], look.prewarm,
               [](const Node& n) { return n.Int(Range::Between(-1, kMostPrewarmed)); });
    if (const Node parts = entry["parts"]; parts.Present()) {
        if (!parts.IsArray()) file.Drop(parts.Problem("a list of parts") + "; the template has no parts");
        for (std::size_t i = 0; i < parts.Size(); ++i) {
            const Node p = parts[i];
            Engine::Result<PlacedPart> placed = ReadPlacedPart(p);
            // Only the faulty part is skipped; the others keep their order in the list.
            if (!placed) {
                file.Drop(placed.error() + "; that part is left out");
                continue;
            }
            look.parts.push_back({std::move(placed->sprite), placed->at, placed->rotation});
        }
    }
    if (const Node windows = entry["windows"]; windows.Present()) {
        if (!windows.IsObject()) {
            file.Drop(windows.Problem("an object") + "; the template has no windows");
        } else {
            // Set only once a windows object is found, so a template without one keeps an empty
            // sprite name. The value is in place before the read below, which makes "Window" the
            // fallback for a missing or bad "sprite". Columns and rows stay 0 unless given.
            look.windowSprite = "Window";
            ReadMember(file, windows["sprite"], look.windowSprite,
                       [](const Node& n) { return n.String(true); });
            const Range cells = Range::Between(0, kMostWindowCells);
            ReadMember(file, windows["cols"], look.windowColumns,
                       [&](const Node& n) { return n.Int(cells); });
            ReadMember(file, windows["rows"], look.windowRows, [&](const Node& n) { return n.Int(cells); });
        }
    }
    if (const Node collider = entry["collider"]; collider.Present()) {
        if (!collider.IsObject()) {
            file.Drop(collider.Problem("an object") + "; the trigger follows the body");
        } else {
            // Size and offset fall back separately: a bad offset still leaves a good size in
            // force.
            ReadPair(file, collider["size"], look.colliderSize);
            ReadPair(file, collider["offset"], look.colliderOffset);
        }
    }
    return look;
}

// Every pattern that can be spawned; bad ones are dropped. None left: the built-in table.
void ReadCoinWaves(Document& file, const Node& data, Trundlo::CoinWaveData& out) {
    if (!data.Present()) return;
    const Node waves = data["coinWave"];
    const char* fallback = "; the built-in coin patterns are used";
    if (!data.IsObject()) return file.Drop(data.Problem("an object with a \"coinWave\" list") + fallback);
    if (!waves.IsArray()) return file.Drop(waves.Problem("a list of coin patterns") + fallback);
    Trundlo::CoinWaveData read;
    for (std::size_t i = 0; i < waves.Size(); ++i) {
        const Node wave = waves[i];
        Trundlo::CoinWavePosition pattern;
        std::string problem;
        if (!wave.IsObject()) {
            problem = wave.Problem("an object");
        } else if (auto id = wave["PatternID"]; id.Present() && !id.String()) {
            problem = id.String().error();
        } else if (auto heights = wave["yPos"].Ints(1); !heights) {
            problem = heights.error();
        } else {
            if (id.Present()) pattern.PatternID = *id.String();
            pattern.yPos = std::move(*heights);
        }
        if (!problem.empty()) {
            file.Drop(problem + "; that pattern is left out");
            continue;
        }
        read.coinWave.push_back(std::move(pattern));
    }
    // An empty list and a list whose patterns were all dropped both end here; in the second case
    // this problem comes on top of one for each pattern.
    if (read.coinWave.empty()) return file.Drop(waves.Problem("at least one usable coin pattern") + fallback);
    out = std::move(read);
}

// One height per obstacle type, by index: a bad entry keeps that type's built-in height.
void ReadObstacles(Document& file, const Node& data, Trundlo::ObstacleData& out) {
    if (!data.Present()) return;
    const Node entries = data["obstacle"];
    const std::size_t count = out.obstacle.size();
    const char* fallback = "; the built-in obstacle heights are used";
    if (!data.IsObject()) return file.Drop(data.Problem("an object with an \"obstacle\" list") + fallback);
    if (!entries.IsArray() || entries.Size() != count)
        return file.Drop(entries.Problem("a list of " + std::to_string(count) + " obstacle entries") +
                         fallback);
    for (std::size_t i = 0; i < count; ++i) {
        const Node entry = entries[i];
        Trundlo::ObstaclePosition read;
        std::string problem;
        if (!entry.IsObject()) {
            problem = entry.Problem("an object");
        } else if (auto label = entry["Label"]; label.Present() && !label.String()) {
            problem = label.String().error();
        } else if (auto heights = entry["obstaclePosition"].Floats(2); !heights) {
            problem = heights.error();
        } else {
            // read starts blank, so an accepted entry replaces the built-in one completely:
            // leaving out "Label" does not keep the built-in label.
            if (label.Present()) read.Label = *label.String();
            read.obstaclePosition = std::move(*heights);
        }
        if (!problem.empty()) {
            file.Drop(problem + "; that obstacle keeps its built-in height");
            // Skipping leaves out.obstacle[i] alone. If entry 3 is bad, Dog stays at -3.4 + 0.45 =
            // -2.95 while its neighbours take the file's heights.
            continue;
        }
        out.obstacle[i] = std::move(read);
    }
}

// A list in the file replaces the built-in clouds, and no minimum is asked: an empty list, or one
// with only bad entries, gives a sky without clouds.
void ReadClouds(Document& file, const Node& list, std::vector<WorldCloud>& out) {
    if (!list.Present()) return;
    if (!list.IsArray())
        return file.Drop(list.Problem("a list of clouds") + "; the built-in clouds are used");
    std::vector<WorldCloud> read;
    for (std::size_t i = 0; i < list.Size(); ++i) {
        const Node c = list[i];
        WorldCloud cloud;
        std::string problem;
        if (!c.IsObject()) {
            problem = c.Problem("an object");
        } else if (auto sprite = c["sprite"]; sprite.Present() && !sprite.String(true)) {
            problem = sprite.String(true).error();
        } else {
            if (sprite.Present()) cloud.sprite = *sprite.String(true);
            cloud.position = {};
            // The target is a pointer, so each pass writes straight into cloud. Once a problem is
            // set the remaining keys are skipped, and the half-filled cloud is thrown away below.
            // For example, a speed of -1 fails its range after x and y were stored, and the cloud
            // is left out.
            for (auto [key, target, range] :
                 {std::tuple{"x", &cloud.position.x, Range{}}, std::tuple{"y", &cloud.position.y, Range{}},
                  std::tuple{"speed", &cloud.speed, Range::AtLeast(0)}}) {
                if (!c[key].Present() || !problem.empty()) continue;
                if (auto value = c[key].Float(range))
                    *target = *value;
                else
                    problem = value.error();
            }
        }
        if (!problem.empty()) {
            file.Drop(problem + "; that cloud is left out");
            continue;
        }
        read.push_back(std::move(cloud));
    }
    out = std::move(read);
}

}  // namespace

// ReadObstacles relies on this table being filled first, since it takes the number of obstacle
// types from it.
WorldConfig DefaultWorldConfig() {
    WorldConfig config;
    config.coinWaveData.coinWave = {
        {"Road", {0, 300, 300, 300, 300, 300}},
        {"Hop", {0, 300, 200, 100, 100, 200, 300}},
        {"High", {0, 100, 100, 100, 100}},
    };
    // This is the default ground height, taken before any file is read, so the built-in heights
    // are fixed numbers: Barricade stands at -3.4 + 0.75 = -2.65. The three boards at the end hang
    // at heights of their own that do not depend on the ground.
    const float g = config.groundY;
    config.obstacleData.obstacle = {
        {"Barricade", {0, g + 0.75f}}, {"BrokenPipe", {0, g + 0.35f}}, {"Bull", {0, g + 0.825f}},
        {"Dog", {0, g + 0.45f}},       {"ManHole", {0, g + 0.1f}},     {"Police", {0, g + 0.8f}},
        {"TarDrum", {0, g + 0.55f}},   {"BannerBoard", {0, -0.65f}},   {"DirectionBoard", {0, -0.75f}},
        {"ElectricBoard", {0, -0.7f}},
    };
    return config;
}

// The order matters in two places: each comparison between two settings follows the reading of
// both, and the problems are copied out after the last helper has run. A document refused on entry
// skips all reading and gives the built-in values with refused set.
WorldConfig ReadWorldConfig(Engine::Json::Document& file) {
    WorldConfig config = DefaultWorldConfig();
    const Node doc = file.Root();
    if (!file.Refused()) {
        const Node ground = doc["ground"];
        if (file.Section(ground)) {
            file.Setting(ground["y"], config.groundY);
            file.Setting(ground["skyY"], config.skyY);
            // Compares the merged values, so a file that sets only "y" to 6 is refused against the
            // default sky of 5. Equal heights are refused too, and writing the test as a negated
            // "greater than" would also catch a NaN.
            if (!(config.skyY > config.groundY))
                file.Refuse(ground["skyY"].Problem("a number above the ground's y"));
            if (const Node sky = ground["skyColor"]; sky.Present()) {
                const auto text = sky.String();
                // A value that is not a string and a string that is no colour end in the same
                // refusal. Its text is written below, so the error made or returned here is not
                // shown.
                const Engine::Result<Engine::Color> color =
                    text ? Engine::Sprites::ParseColor(*text) : Engine::Fail(std::string());
                if (color)
                    config.skyColor = *color;
                else
                    file.Refuse(sky.Problem("a colour \"#rrggbb\""));
            }
        }
        const Node spawner = doc["spawner"];
        if (file.Section(spawner)) {
            // Every target in such a braced list must be a float, because the loop needs all its
            // pairs to have one type. A setting of another type needs a call of its own, as urban
            // and cloudOrder have further down.
            for (auto [key, target] : {std::pair{"obstacleSpawnInterval", &config.obstacleSpawnInterval},
                                       std::pair{"alertSpawnInterval", &config.alertSpawnInterval},
                                       std::pair{"patternSpawnInterval", &config.patternSpawnInterval},
                                       std::pair{"coinSpawnInterval", &config.coinSpawnInterval},
                                       std::pair{"powerupSpawnInterval", &config.powerupSpawnInterval}})
                file.Setting(spawner[key], *target, Range::Positive());
        }
        if (const Node crow = doc["crow"]; file.Section(crow))
            file.Setting(crow["speedMultiplier"], config.crowSpeedMultiplier, Range::Positive());

        const Node parallax = doc["parallax"];
        if (file.Section(parallax)) {
            // Positions may be any number, negative ones included; the rates and ratios in the
            // next loop must be 0 or more, which is why the two groups are separate.
            for (auto [key, target] :
                 {std::pair{"buildingY", &config.buildingY}, std::pair{"buildingBase", &config.buildingBase},
                  std::pair{"monumentY", &config.monumentY}, std::pair{"monumentBase", &config.monumentBase},
                  std::pair{"foregroundBase", &config.foregroundBase}})
                file.Setting(parallax[key], *target);
            for (auto [key, target] : {std::pair{"minSpawnRate", &config.minSpawnRate},
                                       std::pair{"maxSpawnRate", &config.maxSpawnRate},
                                       std::pair{"foregroundSpawnRate", &config.foregroundSpawnRate},
                                       std::pair{"roadResetBuffer", &config.roadResetBuffer},
                                       std::pair{"buildingSpeedRatio", &config.buildingSpeedRatio},
                                       std::pair{"midBuildingSpeedRatio", &config.midBuildingSpeedRatio},
                                       std::pair{"monumentSpeedRatio", &config.monumentSpeedRatio},
                                       std::pair{"foregroundSpeedRatio", &config.foregroundSpeedRatio}})
                file.Setting(parallax[key], *target, Range::AtLeast(0));
            // Also checks the merged pair: a minSpawnRate of 200 given alone is refused, because
            // the default maximum is 180. Equal rates pass.
            if (config.maxSpawnRate < config.minSpawnRate)
                file.Refuse(parallax["maxSpawnRate"].Problem("a number from minSpawnRate up"));
            file.Setting(parallax["urban"], config.urban);
            file.Setting(parallax["cloudOrder"], config.cloudOrder);
        }
        const Node train = doc["train"];
        if (file.Section(train)) {
            file.Setting(train["minCoachCount"], config.minCoachCount, Range::Between(1, kMostCoaches));
            file.Setting(train["maxCoachCount"], config.maxCoachCount, Range::Between(1, kMostCoaches));
            // Raising only the minimum to 8 is refused against the default maximum of 6, so such a
            // file has to give both. Equal counts pass and fix the length of the train.
            if (config.maxCoachCount < config.minCoachCount)
                file.Refuse(train["maxCoachCount"].Problem("a whole number from minCoachCount up"));
            file.Setting(train["spawnInterval"], config.trainSpawnInterval, Range::Positive());
        }

        ReadClouds(file, doc["clouds"], config.clouds);
        ReadCoinWaves(file, doc["coinWaveData"], config.coinWaveData);
        ReadObstacles(file, doc["obstacleData"], config.obstacleData);

        if (const Node templates = doc["templates"]; templates.Present()) {
            if (!templates.IsObject())
                file.Drop(templates.Problem("an object of templates by pool name") +
                          "; every pool draws its own-named sprite");
            // Every name gets an entry, even when its value is unusable, because ReadLook then
            // returns the plain look for that name. Names are not checked against the pools here.
            for (const std::string& name : templates.Keys())
                config.looks[name] = ReadLook(file, name, templates[name]);
        }
        Engine::Sprites::Load(doc["sprites"]);
    }
    // A refused config still carries values, possibly a mix of the file's and the built-in ones,
    // so callers have to check the flag and not judge by the contents.
    config.errors = file.Problems();
    config.refused = file.Refused();
    return config;
}

WorldConfig ParseWorldConfig(const std::string& text) {
    Engine::Json::Document file = Engine::Json::Document::Parse("world.json", text);
    return ReadWorldConfig(file);
}

// Has no error path of its own: if the document comes back refused, the result is the built-in
// config with refused set and the reasons in errors.
WorldConfig LoadWorldConfig(const std::filesystem::path& file) {
    Engine::Json::Document document = Engine::Json::Document::Read(file);
    return ReadWorldConfig(document);
}

// An empty assetsDir selects the engine's own assets folder. The path is only put together here;
// whether the file exists is not checked.
std::filesystem::path WorldConfigPath(const std::string& assetsDir) {
    return (assetsDir.empty() ? Engine::Assets::Dir() : std::filesystem::path(assetsDir)) / "world.json";
}

}  // namespace Calvora::Scenes
