#include "trundlo/summary.h"

#include <nlohmann/json.hpp>

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "platform/popups.h"
#include "screens/menu_manager.h"
#include "world/pool_manager.h"

namespace Calvora::App {

RunObserver::RunObserver() {
    using PS = Trundlo::Player::PlayerState;
    Trundlo::Player::OnPlayerStateChanged.Subscribe(this, [this](PS state) {
        if (state >= PS::Bird && state <= PS::Horn) {
            ++powerups;
            forms.insert(Trundlo::PlayerStateName(state));
        } else if (state == PS::Dead && !crashed) {
            crashed = true;
            crashFrame = Engine::Time::FrameCount() - originFrame;
        }
    });
}

RunObserver::~RunObserver() {
    Trundlo::Player::OnPlayerStateChanged.Unsubscribe(this);
}

void RunObserver::Watch() {
    if (crashed && !choicesOffered) choicesOffered = Engine::Popups::VisibleCount("GameOver") > 0;
}

RunSummary CollectSummary(std::uint32_t seed, std::int64_t frames, const RunObserver& observer) {
    using namespace Calvora::Trundlo;
    RunSummary s;
    s.seed = seed;
    s.frames = frames;
    if (DataManager::HasRun()) {
        s.km = DataManager::KmsTravelled();
        s.coins = DataManager::CoinsCollected();
    }
    if (GameController::_instance) {
        s.score = GameController::Score();
        s.state = GameStateName(GameController::CurrentGameState());
    }
    s.powerups = observer.powerups;
    s.forms = observer.forms;
    s.crashed = observer.crashed;
    s.crashFrame = observer.crashFrame;
    s.choicesOffered = observer.choicesOffered;
    if (MenuManager::instance) {
        if (MenuManager::instance->totalKMS) s.resultKms = MenuManager::instance->totalKMS->text;
        if (MenuManager::instance->totalCoins) s.resultCoins = MenuManager::instance->totalCoins->text;
    }
    if (PoolManager::_instance)
        for (const Pool& pool : PoolManager::_instance->pools)
            s.pools[pool.objectName] = pool.pooledObject.size();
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
    j["powerups"] = s.powerups;
    j["forms"] = s.forms;
    j["crashed"] = s.crashed;
    j["crash_frame"] = s.crashFrame;
    j["pools"] = s.pools;
    if (s.crashed)
        j["result"] = {{"kms", s.resultKms}, {"coins", s.resultCoins}, {"choices_offered", s.choicesOffered}};
    if (s.services) {
        const ServicesSummary& v = *s.services;
        j["balance_before"] =
            v.balanceBefore ? nlohmann::ordered_json(*v.balanceBefore) : nlohmann::ordered_json();
        j["balance_after"] =
            v.balanceAfter ? nlohmann::ordered_json(*v.balanceAfter) : nlohmann::ordered_json();
        j["continues"] = v.continues;
        j["km_at_start"] = v.kmAtStart;
        j["km_at_crash"] = v.kmAtCrash;
        j["messages"] = v.messages;
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const auto& [name, score] : v.leaderboard) rows.push_back({{"name", name}, {"score", score}});
        j["leaderboard"] = rows;
        nlohmann::ordered_json purchases = nlohmann::ordered_json::array();
        for (const ShopPurchase& p : v.purchases)
            purchases.push_back({{"item", p.item}, {"status", p.status}, {"balance", p.balance}});
        j["purchases"] = purchases;
        j["ad_continues"] = v.adContinues;
    }
    return j.dump();
}

}  // namespace Calvora::App
