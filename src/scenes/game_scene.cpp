#include "scenes/game_scene.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "platform/engine.h"
#include "platform/popups.h"
#include "platform/render.h"
#include "scenes/game_hud.h"
#include "scenes/player_scene.h"
#include "scenes/world_scene.h"
#include "screens/high_score_board.h"

namespace Calvora::Scenes {

namespace {
using namespace Calvora::Trundlo;

std::string g_assetsDir;

std::string AssetsDir() {
    return g_assetsDir.empty() ? std::string(TRUNDLO_ASSETS_DIR) : g_assetsDir;
}

// The screens' data: sorting layers, UI looks, popups and navigation routes.
void LoadGameData() {
    const std::filesystem::path path = std::filesystem::path(AssetsDir()) / "game.json";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (doc.is_discarded()) {
        Engine::Debug::LogError("Game data '" + path.string() + "' is missing or not JSON");
        return;
    }
    if (doc.contains("sortingLayers") && doc["sortingLayers"].is_array())
        Engine::SortingLayers::Set(doc["sortingLayers"].get<std::vector<std::string>>());
    Engine::Sprites::LoadJson(text.str());
    Engine::Popups::LoadJson(text.str());
    Engine::Navigation::LoadJson(text.str());
}

void BuildGame() {
    Engine::GameObject* cameraObject = Engine::CreateObject("Main Camera");
    auto* camera = cameraObject->AddComponent<Engine::Camera>();
    // Wide enough that the camera shake's narrow-screen zoom never applies at 16:9, so what the world
    // takes for the screen's edge is the edge.
    camera->orthographicSize = 5.4f;
    camera->aspect = 16.0f / 9.0f;

    Engine::GameObject* core = Engine::CreateObject("GameCore");
    core->AddComponent<GameController>();
    auto* data = core->AddComponent<DataManager>();

    BuildWorld(*data, AssetsDir());
    BuildPlayer(*cameraObject, LoadPlayerTunables(AssetsDir()));

    Engine::GameObject* board = Engine::CreateObject("HighScoreBoard");
    board->SetPosition({3, -1.2f, 0});
    auto* text = board->AddComponent<Engine::TextMesh>();
    text->characterSize = 0.6f;
    text->color = {1, 0.95f, 0.6f, 1};
    board->AddComponent<HighScoreBoard>()->textMeshRender = text;

    BuildGameHud();
}
}  // namespace

void RegisterScenes(const SceneOptions& options) {
    g_assetsDir = options.assetsDir;
    LoadGameData();
    Engine::SceneManager::Register("Game", BuildGame);
    Engine::SceneManager::Register("Empty", [] {});
}

}  // namespace Calvora::Scenes
