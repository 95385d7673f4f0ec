#include "scenes/world_config.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/render.h"

namespace Calvora::Scenes {

namespace {

using nlohmann::json;

// Reads key into out when present and of the right kind; a wrong kind is reported, not thrown.
template <class T>
void Read(const json& object, const char* key, T& out, const std::string& where,
          std::vector<std::string>& errors) {
    auto it = object.find(key);
    if (it == object.end()) return;
    try {
        out = it->get<T>();
    } catch (const json::exception&) {
        errors.push_back(where + "." + key + " has the wrong type");
    }
}

Engine::Vector2 ReadPair(const json& value) {
    if (value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number())
        return {value[0].get<float>(), value[1].get<float>()};
    return {};
}

WorldLook ReadLook(const std::string& name, const json& entry, std::vector<std::string>& errors) {
    WorldLook look;
    look.body = name;
    const std::string where = "templates." + name;
    if (!entry.is_object()) {
        errors.push_back(where + " is not an object");
        return look;
    }
    Read(entry, "body", look.body, where, errors);
    Read(entry, "lift", look.lift, where, errors);
    Read(entry, "alpha", look.alpha, where, errors);
    Read(entry, "prewarm", look.prewarm, where, errors);
    if (auto it = entry.find("parts"); it != entry.end() && it->is_array()) {
        for (const json& p : *it) {
            WorldPart part;
            if (!p.is_object() || !p.contains("sprite") || !p["sprite"].is_string()) {
                errors.push_back(where + ".parts has an entry without a sprite name");
                continue;
            }
            part.sprite = p["sprite"].get<std::string>();
            part.offset = {p.value("x", 0.0f), p.value("y", 0.0f)};
            part.rotation = p.value("rot", 0.0f);
            look.parts.push_back(std::move(part));
        }
    }
    if (auto it = entry.find("windows"); it != entry.end() && it->is_object()) {
        look.windowSprite = it->value("sprite", std::string("Window"));
        look.windowColumns = it->value("cols", 0);
        look.windowRows = it->value("rows", 0);
    }
    if (auto it = entry.find("collider"); it != entry.end() && it->is_object()) {
        look.colliderSize = ReadPair(it->value("size", json::array()));
        look.colliderOffset = ReadPair(it->value("offset", json::array()));
    }
    return look;
}

void ReadWaveData(const json& doc, WorldConfig& config) {
    auto& errors = config.errors;
    if (auto it = doc.find("coinWaveData"); it != doc.end()) {
        config.coinWaveData.coinWave.clear();
        const json& waves = it->value("coinWave", json::array());
        for (std::size_t i = 0; i < waves.size(); ++i) {
            const json& w = waves[i];
            Trundlo::CoinWavePosition pattern;
            try {
                pattern.PatternID = w.value("PatternID", std::string());
                pattern.yPos = w.value("yPos", std::vector<int>{});
            } catch (const json::exception&) {
                errors.push_back("coinWaveData.coinWave[" + std::to_string(i) + "] is malformed");
            }
            config.coinWaveData.coinWave.push_back(std::move(pattern));
        }
    }
    if (auto it = doc.find("obstacleData"); it != doc.end()) {
        config.obstacleData.obstacle.clear();
        const json& entries = it->value("obstacle", json::array());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const json& e = entries[i];
            Trundlo::ObstaclePosition entry;
            try {
                entry.Label = e.value("Label", std::string());
                entry.obstaclePosition = e.value("obstaclePosition", std::vector<float>{});
            } catch (const json::exception&) {
                errors.push_back("obstacleData.obstacle[" + std::to_string(i) + "] is malformed");
            }
            config.obstacleData.obstacle.push_back(std::move(entry));
        }
    }
}

}  // namespace

WorldConfig DefaultWorldConfig() {
    WorldConfig config;
    config.coinWaveData.coinWave = {
        {"Road", {0, 300, 300, 300, 300, 300}},
        {"Hop", {0, 300, 200, 100, 100, 200, 300}},
        {"High", {0, 100, 100, 100, 100}},
    };
    const float g = config.groundY;
    config.obstacleData.obstacle = {
        {"Barricade", {0, g + 0.75f}}, {"BrokenPipe", {0, g + 0.35f}}, {"Bull", {0, g + 0.825f}},
        {"Dog", {0, g + 0.45f}},       {"ManHole", {0, g + 0.1f}},     {"Police", {0, g + 0.8f}},
        {"TarDrum", {0, g + 0.55f}},   {"BannerBoard", {0, -0.65f}},   {"DirectionBoard", {0, -0.75f}},
        {"ElectricBoard", {0, -0.7f}},
    };
    return config;
}

WorldConfig ParseWorldConfig(const std::string& text) {
    WorldConfig config = DefaultWorldConfig();
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        config.errors.push_back(std::string("world data is not JSON: ") + e.what());
        return config;
    }
    if (!doc.is_object()) {
        config.errors.push_back("world data is not a JSON object");
        return config;
    }
    auto& errors = config.errors;
    const json none = json::object();
    const json& ground = doc.value("ground", none);
    Read(ground, "y", config.groundY, "ground", errors);
    Read(ground, "skyY", config.skyY, "ground", errors);

    const json& spawner = doc.value("spawner", none);
    Read(spawner, "obstacleSpawnInterval", config.obstacleSpawnInterval, "spawner", errors);
    Read(spawner, "alertSpawnInterval", config.alertSpawnInterval, "spawner", errors);
    Read(spawner, "patternSpawnInterval", config.patternSpawnInterval, "spawner", errors);
    Read(spawner, "coinSpawnInterval", config.coinSpawnInterval, "spawner", errors);
    Read(spawner, "powerupSpawnInterval", config.powerupSpawnInterval, "spawner", errors);
    Read(doc.value("crow", none), "speedMultiplier", config.crowSpeedMultiplier, "crow", errors);

    const json& parallax = doc.value("parallax", none);
    Read(parallax, "buildingY", config.buildingY, "parallax", errors);
    Read(parallax, "buildingBase", config.buildingBase, "parallax", errors);
    Read(parallax, "monumentY", config.monumentY, "parallax", errors);
    Read(parallax, "monumentBase", config.monumentBase, "parallax", errors);
    Read(parallax, "foregroundBase", config.foregroundBase, "parallax", errors);
    Read(parallax, "minSpawnRate", config.minSpawnRate, "parallax", errors);
    Read(parallax, "maxSpawnRate", config.maxSpawnRate, "parallax", errors);
    Read(parallax, "foregroundSpawnRate", config.foregroundSpawnRate, "parallax", errors);
    Read(parallax, "urban", config.urban, "parallax", errors);
    Read(parallax, "roadResetBuffer", config.roadResetBuffer, "parallax", errors);
    Read(parallax, "buildingSpeedRatio", config.buildingSpeedRatio, "parallax", errors);
    Read(parallax, "midBuildingSpeedRatio", config.midBuildingSpeedRatio, "parallax", errors);
    Read(parallax, "monumentSpeedRatio", config.monumentSpeedRatio, "parallax", errors);
    Read(parallax, "foregroundSpeedRatio", config.foregroundSpeedRatio, "parallax", errors);
    Read(parallax, "cloudOrder", config.cloudOrder, "parallax", errors);

    const json& train = doc.value("train", none);
    Read(train, "minCoachCount", config.minCoachCount, "train", errors);
    Read(train, "maxCoachCount", config.maxCoachCount, "train", errors);
    Read(train, "spawnInterval", config.trainSpawnInterval, "train", errors);

    if (auto it = doc.find("clouds"); it != doc.end() && it->is_array()) {
        config.clouds.clear();
        for (const json& c : *it) {
            if (!c.is_object()) continue;
            config.clouds.push_back({c.value("sprite", std::string("Cloud1")),
                                     {c.value("x", 0.0f), c.value("y", 0.0f)},
                                     c.value("speed", 0.5f)});
        }
    }

    ReadWaveData(doc, config);

    if (auto it = doc.find("templates"); it != doc.end() && it->is_object())
        for (const auto& [name, entry] : it->items()) config.looks[name] = ReadLook(name, entry, errors);

    if (doc.contains("sprites") && Engine::Sprites::LoadJson(text) < 0)
        errors.push_back("world sprites could not be read");
    return config;
}

WorldConfig LoadWorldConfig(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        WorldConfig config = DefaultWorldConfig();
        config.errors.push_back("world data " + file.string() + " cannot be read");
        return config;
    }
    std::stringstream text;
    text << in.rdbuf();
    return ParseWorldConfig(text.str());
}

std::filesystem::path WorldConfigPath(const std::string& assetsDir) {
    return std::filesystem::path(assetsDir.empty() ? std::string(TRUNDLO_ASSETS_DIR) : assetsDir) /
           "world.json";
}

}  // namespace Calvora::Scenes
