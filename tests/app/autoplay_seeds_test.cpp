// The autopilot over twenty seeds of ten minutes each: it collects coins, takes power-ups and sees
// every form across the seeds. Runs the real executable, several at once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"

namespace {

nlohmann::json RunSeed(int seed, const std::filesystem::path& data) {
    const std::string command = std::string(TRUNDLO_EXE) +
                                " --headless --autoplay --summary --max-frames 36000 --seed " +
                                std::to_string(seed) + " --data '" + data.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    std::array<char, 8192> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    pclose(pipe);
    const auto end = out.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    const auto start = out.rfind('\n', end);
    return nlohmann::json::parse(out.substr(start == std::string::npos ? 0 : start + 1), nullptr, false);
}

TEST(AutoplaySeedsTest, TwentySeedsCollectCoinsTakePowerUpsAndShowEveryForm) {
    TestSupport::TempDir data;
    constexpr int kSeeds = 20;
    std::vector<nlohmann::json> results(kSeeds + 1);
    const unsigned parallel = std::max(1u, std::thread::hardware_concurrency());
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
