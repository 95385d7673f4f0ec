#include "trundlo/summary.h"

#include <nlohmann/json.hpp>

#include "flow/data_manager.h"
#include "flow/game_controller.h"

namespace Calvora::App {

RunSummary CollectSummary(std::uint32_t seed, std::int64_t frames) {
    using namespace Calvora::Trundlo;
    RunSummary s;
    s.seed = seed;
    s.frames = frames;
    if (DataManager::_instance) {
        s.km = DataManager::KmsTravelled();
        s.coins = DataManager::CoinsCollected();
    }
    if (GameController::_instance) {
        s.score = GameController::Score();
        s.state = GameStateName(GameController::CurrentGameState());
    }
    return s;
}

std::string ToJsonLine(const RunSummary& s) {
    nlohmann::ordered_json j;
    j["seed"] = s.seed;
    j["frames"] = s.frames;
    j["km"] = s.km;
    j["coins"] = s.coins;
    j["score"] = s.score;
    j["state"] = s.state;
    return j.dump();
}

}  // namespace Calvora::App
