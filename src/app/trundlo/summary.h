#pragma once
// What a headless run reports at its end, as one JSON line.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "player/player.h"
#include "runtime/runtime.h"

namespace Calvora::App {

// Watches a run as it is played: pickups taken, forms seen, the crash.
class RunObserver {
public:
    RunObserver();
    RunObserver(const RunObserver&) = delete;
    RunObserver& operator=(const RunObserver&) = delete;

    int powerups = 0;
    std::set<std::string> forms;
    bool crashed = false;
    std::int64_t crashFrame = -1;
    bool choicesOffered = false;
    // Frames are counted from here: the frame the first run's scene was built in.
    std::int64_t originFrame = 0;
    // Call once a frame: notices the game-over choices on screen.
    void Watch();

private:
    Engine::Subscription listening_;
};

// What a run started from the main menu adds: the wallet balance around it, the paid continues
// and where each run started, the messages shown and the leaderboard last received.
struct ShopPurchase {
    std::string item;
    std::string status;  // the purchase's last status, or why no purchase began
    std::int64_t balance = 0;
};

struct ServicesSummary {
    std::optional<std::int64_t> balanceBefore;
    std::optional<std::int64_t> balanceAfter;
    int continues = 0;
    std::vector<int> kmAtStart;
    // Whole km of each run that ended at the game-over choices.
    std::vector<int> kmAtCrash;
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, int>> leaderboard;
    std::vector<ShopPurchase> purchases;
    int adContinues = 0;
};

struct RunSummary {
    std::uint32_t seed = 0;
    std::int64_t frames = 0;
    float km = 0;
    int coins = 0;
    int score = 0;
    std::string state;
    int powerups = 0;
    std::set<std::string> forms;
    bool crashed = false;
    std::int64_t crashFrame = -1;
    std::map<std::string, std::size_t> pools;
    // What the result screen showed after the crash, and whether the game-over choices came up.
    std::string resultKms;
    std::string resultCoins;
    bool choicesOffered = false;
    std::optional<ServicesSummary> services;
};

// Reads the live game scene.
RunSummary CollectSummary(std::uint32_t seed, std::int64_t frames, const RunObserver& observer);
std::string ToJsonLine(const RunSummary& summary);

// What the services answered that the summary reports (balances, messages, leaderboard, purchases),
// as one JSON object, and back; kept with a recorded run, since a replay asks no service.
std::string AnswersJson(const ServicesSummary& services);
Engine::Result<ServicesSummary> ReadAnswers(const std::string& json);

// A game scene's numbers, read as the scene goes (home, or a continue's reload), not every frame.
class GameSceneReader final : public Engine::FrameSystem {
public:
    GameSceneReader(Engine::Runtime& runtime, std::uint32_t seed, const std::int64_t& frames,
                    const RunObserver& observer);
    ~GameSceneReader() override;
    GameSceneReader(const GameSceneReader&) = delete;
    GameSceneReader& operator=(const GameSceneReader&) = delete;

    void OnSceneUnloading() override { Read(); }
    void Read();
    std::optional<RunSummary> last;

private:
    Engine::Runtime& runtime_;
    std::uint32_t seed_;
    const std::int64_t& frames_;
    const RunObserver& observer_;
};

}  // namespace Calvora::App
