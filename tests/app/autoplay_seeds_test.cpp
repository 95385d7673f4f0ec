// The autopilot over twenty seeds of ten minutes each: it collects coins, takes power-ups and sees
// every form across the seeds. Runs the real executable, several at once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"
#include "support/game_run.h"

namespace {

// Plays twenty seeds of the autopilot in batches of threads, each run in its own data subfolder,
// and keeps each summary in the result slot of its seed. Once all batches are joined, the test
// thread alone checks the summaries one by one and adds up the power-up count and the set of
// forms, which are judged over all seeds together.
nlohmann::json RunSeed(int seed, const std::filesystem::path& data) {
    return TestSupport::AutoplaySummary("--max-frames 36000 --seed " + std::to_string(seed), data);
}

TEST(AutoplaySeedsTest, TwentySeedsCollectCoinsTakePowerUpsAndShowEveryForm) {
    TestSupport::TempDir data;
    constexpr int kSeeds = 20;
    std::vector<nlohmann::json> results(kSeeds + 1);
    const unsigned parallel = std::max(1u, std::thread::hardware_concurrency());
    // A batch is as wide as the machine has hardware threads, or 1 when that number is unknown and
    // reported as 0. With 8, batches start at 1, 9 and 17, and the last stops at 20.
    for (int first = 1; first <= kSeeds; first += static_cast<int>(parallel)) {
        std::vector<std::thread> runs;
        for (int seed = first; seed < first + static_cast<int>(parallel) && seed <= kSeeds; ++seed)
            runs.emplace_back(
                [&, seed] { results[seed] = RunSeed(seed, data.Path() / std::to_string(seed)); });
        for (auto& t : runs) t.join();
    }
    int tookPowerUp = 0;
    std::set<std::string> forms;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        const nlohmann::json& r = results[seed];
        ASSERT_TRUE(r.is_object()) << "seed " << seed << " printed no summary";
        EXPECT_GT(r["coins"].get<int>(), 0) << "seed " << seed;
        if (r["powerups"].get<int>() > 0) ++tookPowerUp;
        for (const auto& f : r["forms"]) forms.insert(f.get<std::string>());
    }
    EXPECT_GE(tookPowerUp, 18);
    EXPECT_EQ(forms, (std::set<std::string>{"Bird", "Rocket", "Jet", "Taxi", "ScareCrow", "Magnet", "Horn"}));
}

}  // namespace
