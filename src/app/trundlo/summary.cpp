/*
 * Gathers a run's numbers and turns them into JSON. RunObserver collects what happens during play,
 * from player state changes and a look at the popups; CollectSummary joins that with what the live
 * scene's objects hold at the moment of the call. GameSceneReader takes such a snapshot while a
 * scene is being unloaded, since those objects are its source. ToJsonLine writes the whole
 * summary, while AnswersJson and ReadAnswers carry just the services' part to text and back, so
 * their keys must stay the same.
 */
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
    // The callback holds this observer's address, so the observer has to stay where it was made
    // for as long as it listens.
    listening_ = Trundlo::Player::OnPlayerStateChanged.Subscribe([this](PS state) {
        // Relies on the enum's order: each state from Bird to Horn counts. Bird, Horn, Bird gives
        // 3 powerups but 2 forms, as the set keeps a name once.
        if (state >= PS::Bird && state <= PS::Horn) {
            ++powerups;
            forms.insert(Trundlo::PlayerStateName(state));
        } else if (state == PS::Dead && !crashed) {
            // Only the first death is kept; a later one after a continue leaves crashFrame alone.
            // With originFrame 120, a death at engine frame 500 gives 380.
            crashed = true;
            crashFrame = Engine::Time::FrameCount() - originFrame;
        }
    });
}

void RunObserver::Watch() {
    // Once seen, the choices stay noted even after the popup closes, and popups are not asked
    // about before a crash.
    if (crashed && !choicesOffered) choicesOffered = Engine::Popups::VisibleCount("GameOver") > 0;
}

RunSummary CollectSummary(std::uint32_t seed, std::int64_t frames, const RunObserver& observer) {
    using namespace Calvora::Trundlo;
    RunSummary s;
    s.seed = seed;
    s.frames = frames;
    // Each source may be absent, depending on the scene; its fields then keep their defaults. The
    // services part is not filled here at all.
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

namespace {
nlohmann::ordered_json Balance(const std::optional<std::int64_t>& balance) {
    // A balance that is not known becomes JSON null, which ReadAnswers takes as no balance.
    return balance ? nlohmann::ordered_json(*balance) : nlohmann::ordered_json();
}
nlohmann::ordered_json LeaderboardRows(const ServicesSummary& v) {
    // Made an array from the start, so an empty leaderboard is written as [] and not as null.
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const auto& [name, score] : v.leaderboard) rows.push_back({{"name", name}, {"score", score}});
    return rows;
}
nlohmann::ordered_json Purchases(const ServicesSummary& v) {
    nlohmann::ordered_json purchases = nlohmann::ordered_json::array();
    for (const ShopPurchase& p : v.purchases)
        purchases.push_back({{"item", p.item}, {"status", p.status}, {"balance", p.balance}});
    return purchases;
}
}  // namespace

std::string ToJsonLine(const RunSummary& s) {
    // The ordered kind writes keys in the order they are set here, so the line's layout follows
    // this code.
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
    // These keys appear only when the services part was filled in; a reader must not count on
    // them.
    if (s.services) {
        const ServicesSummary& v = *s.services;
        j["balance_before"] = Balance(v.balanceBefore);
        j["balance_after"] = Balance(v.balanceAfter);
        j["continues"] = v.continues;
        j["km_at_start"] = v.kmAtStart;
        j["km_at_crash"] = v.kmAtCrash;
        j["messages"] = v.messages;
        j["leaderboard"] = LeaderboardRows(v);
        j["purchases"] = Purchases(v);
        j["ad_continues"] = v.adContinues;
    }
    // Without an indent dump stays on one line, and line breaks inside texts are escaped.
    return j.dump();
}

std::string AnswersJson(const ServicesSummary& v) {
    // The continue counts and the km lists are left out, so ReadAnswers returns them at their
    // defaults.
    nlohmann::ordered_json j;
    j["balance_before"] = Balance(v.balanceBefore);
    j["balance_after"] = Balance(v.balanceAfter);
    j["messages"] = v.messages;
    j["leaderboard"] = LeaderboardRows(v);
    j["purchases"] = Purchases(v);
    return j.dump();
}

Engine::Result<ServicesSummary> ReadAnswers(const std::string& text) {
    // Parsing is told not to throw: broken text comes back as a discarded value and ends as a
    // failure like the others.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return Engine::Fail("answers are not a JSON object");
    ServicesSummary v;
    for (const char* key : {"balance_before", "balance_after"}) {
        const auto it = j.find(key);
        // A missing or null balance is accepted and stays empty; 12.0 is refused below, being no
        // integer in JSON terms.
        if (it == j.end() || it->is_null()) continue;
        if (!it->is_number_integer())
            return Engine::Fail(std::string("answers.") + key + " is not a whole number");
        (std::string(key) == "balance_before" ? v.balanceBefore : v.balanceAfter) = it->get<std::int64_t>();
    }
    const auto messages = j.find("messages");
    // A missing list is read as an empty one, here and for the two lists below; one wrong entry
    // fails the whole text.
    if (messages != j.end()) {
        if (!messages->is_array()) return Engine::Fail("answers.messages is not a list");
        for (const auto& m : *messages) {
            if (!m.is_string()) return Engine::Fail("answers.messages holds something other than texts");
            v.messages.push_back(m.get<std::string>());
        }
    }
    const auto rows = j.find("leaderboard");
    if (rows != j.end()) {
        if (!rows->is_array()) return Engine::Fail("answers.leaderboard is not a list");
        for (const auto& row : *rows) {
            // The key is looked for before it is read, because [] on a constant JSON object must
            // not be given a missing key.
            if (!row.is_object() || !row.contains("name") || !row["name"].is_string() ||
                !row.contains("score") || !row["score"].is_number_integer())
                return Engine::Fail("answers.leaderboard holds a row that is not a name and a score");
            v.leaderboard.emplace_back(row["name"].get<std::string>(), row["score"].get<int>());
        }
    }
    const auto purchases = j.find("purchases");
    if (purchases != j.end()) {
        if (!purchases->is_array()) return Engine::Fail("answers.purchases is not a list");
        for (const auto& p : *purchases) {
            if (!p.is_object() || !p.contains("item") || !p["item"].is_string() || !p.contains("status") ||
                !p["status"].is_string() || !p.contains("balance") || !p["balance"].is_number_integer())
                return Engine::Fail(
                    "answers.purchases holds an entry that is not an item, a status and a balance");
            v.purchases.push_back({p["item"].get<std::string>(), p["status"].get<std::string>(),
                                   p["balance"].get<std::int64_t>()});
        }
    }
    return v;
}

// The frame count and the observer are held by reference: both must outlive this reader, and Read
// sees their values at that moment.
GameSceneReader::GameSceneReader(Engine::Runtime& runtime, std::uint32_t seed, const std::int64_t& frames,
                                 const RunObserver& observer)
    : runtime_(runtime), seed_(seed), frames_(frames), observer_(observer) {
    runtime_.AddSystem(this);
}

GameSceneReader::~GameSceneReader() {
    runtime_.RemoveSystem(this);
}

void GameSceneReader::Read() {
    // Without a game controller the earlier snapshot stays, so unloading another scene does not
    // wipe the last game's numbers.
    if (Trundlo::GameController::_instance) last = CollectSummary(seed_, frames_, observer_);
}

}  // namespace Calvora::App
