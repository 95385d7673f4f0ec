// Asset files are data a player or packager can edit: every reader answers with values inside the
// limits the game relies on, or with problems that name the file, and never crashes or aborts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/json_reader.h"
#include "platform/popups.h"
#include "platform/render.h"
#include "scenes/game_data.h"
#include "scenes/player_tunables.h"
#include "scenes/world_config.h"
#include "services/backend/backend_catalog.h"

namespace {

// Traps instead of using assert, so the check survives NDEBUG builds and the fuzzer sees a failure
// as a crash.
void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// Each problem names the file first; a refused file says why.
void CheckProblems(const Engine::Json::Document& file, const std::string& name) {
    // rfind from position 0 can only match at the very start, which makes this a prefix test.
    for (const std::string& problem : file.Problems()) Require(problem.rfind(name + ": ", 0) == 0);
    Require(file.Refused() == !file.Refusals().empty());
}

// The checks before the early return hold for any text, because even a refused file yields a
// config; those after it hold only for an accepted one.
void CheckWorld(const std::string& text) {
    Engine::Json::Document file = Engine::Json::Document::Parse("world.json", text);
    const Calvora::Scenes::WorldConfig c = Calvora::Scenes::ReadWorldConfig(file);
    CheckProblems(file, "world.json");
    Require(c.refused == file.Refused());
    // The spawner's limits hold whatever the file said.
    Require(!c.coinWaveData.coinWave.empty());
    for (const auto& pattern : c.coinWaveData.coinWave) Require(!pattern.yPos.empty());
    Require(c.obstacleData.obstacle.size() == 10);
    for (const auto& entry : c.obstacleData.obstacle) Require(entry.obstaclePosition.size() >= 2);
    for (const auto& cloud : c.clouds) Require(cloud.speed >= 0 && !cloud.sprite.empty());
    for (const auto& [name, look] : c.looks) {
        Require(look.prewarm >= -1 && look.prewarm <= 200);
        Require(look.windowColumns >= 0 && look.windowColumns <= 40 && look.windowRows >= 0 &&
                look.windowRows <= 40);
        // Written as what must be true, so a NaN fails too: each comparison with it is false.
        Require(look.alpha >= 0 && look.alpha <= 1);
    }
    if (c.refused) return;
    for (float interval : {c.obstacleSpawnInterval, c.alertSpawnInterval, c.patternSpawnInterval,
                           c.coinSpawnInterval, c.powerupSpawnInterval, c.trainSpawnInterval})
        Require(interval > 0);
    Require(c.skyY > c.groundY);
    Require(c.minSpawnRate >= 0 && c.maxSpawnRate >= c.minSpawnRate);
    // The three conditions together also keep the minimum at 40 or below.
    Require(c.minCoachCount >= 1 && c.maxCoachCount >= c.minCoachCount && c.maxCoachCount <= 40);
}

void CheckPlayer(const std::string& text) {
    Engine::Json::Document file = Engine::Json::Document::Parse("player.json", text);
    const Calvora::Scenes::PlayerTunables t = Calvora::Scenes::ReadPlayerTunables(file);
    CheckProblems(file, "player.json");
    Require(t.collisionShapes.size() >= 6 && t.collisionShapes.size() <= 16);
    // Three to eight points is what a Box2D polygon takes by default.
    for (const auto& outline : t.collisionShapes) Require(outline.size() >= 3 && outline.size() <= 8);
    if (file.Refused()) return;
    Require(t.mass > 0 && t.debrisMass > 0 && t.gravityScale >= 0);
    Require(t.gadgetSegments >= 1 && t.gadgetSegments <= 20);
    Require(t.jumpHeight >= 1 && t.transformationSeconds > 0 && t.blastSeconds > 0);
    Require(t.hornSize.x > 0 && t.hornSize.y > 0 && t.magnetRadius > 0);
}

void CheckGame(const std::string& text) {
    Engine::Json::Document file = Engine::Json::Document::Parse("game.json", text);
    // Only the problem list is checked here; the reader's result is not looked at.
    Calvora::Scenes::ReadGameData(file);
    CheckProblems(file, "game.json");
}

// Parsing gives either an error that names the file or a catalog whose items must all pass.
void CheckCatalog(const std::string& text) {
    auto catalog = Calvora::Services::BackendDetail::ParseCatalog(text);
    if (!catalog) {
        Require(catalog.error().rfind("catalog.json: ", 0) == 0);
        return;
    }
    Require(!catalog->version.empty());
    for (const auto& item : catalog->items) {
        Require(!item.itemId.empty() && !item.displayName.empty());
        // Compares addresses, not contents, so it also proves ids unique: if two items shared an
        // id, Find could return only one of them and the other would trap.
        Require(catalog->Find(item.itemId) == &item);
        // A missing count is accepted, but one that is present must be at least 1, so 0 traps.
        Require(!item.usageCount || *item.usageCount >= 1);
    }
}

}  // namespace

// The same text goes to all four readers, so one input exercises each of them, mostly with a file
// meant for another.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The registries the files fill are process-wide; each input starts them empty.
    Engine::Sprites::Clear();
    // Entries left from an earlier input could change how this one is read, and a crash would then
    // not repeat from its input alone.
    Engine::Popups::ClearTemplates();
    Engine::Navigation::ClearRoutes();
    CheckWorld(text);
    CheckPlayer(text);
    CheckGame(text);
    CheckCatalog(text);
    return 0;
}
