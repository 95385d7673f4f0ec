/*
 * Loads the three data files at registration, keeps the world and player values in one shared
 * static, and registers the scenes built from them. BuildGameScene makes the camera, core, world,
 * player and HUD in that order, since later parts are handed earlier ones. The world is passed in,
 * while the player values come from the shared data whichever world is built.
 */
#include "scenes/game_scene.h"

#include <filesystem>

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "platform/assets.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "scenes/coin_pop.h"
#include "scenes/game_data.h"
#include "scenes/game_hud.h"
#include "scenes/game_over_popup.h"
#include "scenes/how_to_play.h"
#include "scenes/player_scene.h"
#include "scenes/sound_bank.h"
#include "scenes/world_scene.h"
#include "screens/high_score_board.h"
#include "screens/settings_popup.h"

namespace Calvora::Scenes {

namespace {
using namespace Calvora::Trundlo;
using Engine::Json::Document;

// Read once when the scenes are registered; every build of "Game" uses the same values.
struct SceneData {
    WorldConfig world;
    PlayerTunables player;
};

// Made on first use, so a reader that comes before RegisterScenes gets the default values.
SceneData& Data() {
    static SceneData data;
    return data;
}

}  // namespace

void BuildGameScene(const WorldConfig& world) {
    Engine::GameObject* cameraObject = Engine::CreateObject("Main Camera");
    auto* camera = cameraObject->AddComponent<Engine::Camera>();
    // Wide enough that the camera shake's narrow-screen zoom never applies at 16:9, so what the world
    // takes for the screen's edge is the edge.
    camera->orthographicSize = 5.4f;
    camera->aspect = 16.0f / 9.0f;
    camera->background = world.skyColor;

    Engine::GameObject* core = Engine::CreateObject("GameCore");
    core->AddComponent<GameController>();
    auto* data = core->AddComponent<DataManager>();

    // The world takes the DataManager and the player takes the camera, so both must exist by now.
    BuildWorld(*data, world);
    const PlayerObjects player = BuildPlayer(*cameraObject, Data().player);

    Engine::GameObject* board = Engine::CreateObject("HighScoreBoard");
    board->SetPosition({3, -1.2f, 0});
    auto* text = board->AddComponent<Engine::TextMesh>();
    text->characterSize = 0.6f;
    text->color = {1, 0.95f, 0.6f, 1};
    board->AddComponent<HighScoreBoard>()->textMeshRender = text;

    const GameHud hud = BuildGameHud();
    auto* pops = Engine::CreateObject("CoinPops")->AddComponent<CoinPops>();
    pops->player = player.autoObject;
    pops->counter = hud.menu->coins;
    // Runs only once the player and the coin counter are set.
    pops->Prepare();
}

const PlayerTunables& GamePlayerTunables() {
    return Data().player;
}

Engine::Status RegisterScenes(const SceneOptions& options) {
    const std::filesystem::path dir =
        options.assetsDir.empty() ? Engine::Assets::Dir() : std::filesystem::path(options.assetsDir);
    Document game = Document::Read(dir / "game.json");
    ReadGameData(game);
    // A refused game file leaves the popups without this content, but the other two files are
    // still read so that their problems are reported too.
    if (!game.Refused()) {
        RegisterHowToPlay(ReadHowToPlayPages(game));
        RegisterGameOverLook();
    }
    Document world = Document::Read(dir / "world.json");
    Data().world = ReadWorldConfig(world);
    Document player = Document::Read(dir / "player.json");
    Data().player = ReadPlayerTunables(player);

    // The world's dropped entries are logged each time the world is built from them.
    std::string refusals;
    for (const Document* file : {&game, &world, &player}) {
        if (file != &world)
            for (const std::string& problem : file->Dropped()) Engine::Debug::LogError(problem);
        for (const std::string& problem : file->Refusals())
            refusals += (refusals.empty() ? "" : "\n") + problem;
    }
    DefineSounds();
    RegisterSettingsPopup();
    // The shared world is looked up when the scene is built, not at registration.
    Engine::SceneManager::Register("Game", [] { BuildGameScene(Data().world); });
    Engine::SceneManager::Register("Empty", [] {});
    // The scenes are registered even when a file was refused; the caller learns of the refusal
    // only through this status.
    if (!refusals.empty()) return Engine::Fail(refusals);
    return {};
}

}  // namespace Calvora::Scenes
