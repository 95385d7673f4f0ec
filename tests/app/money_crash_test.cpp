// The real program ended at each step boundary of a purchase, a pack credit and a paid continue,
// then started again on the same data: the store, the money journal, the wallet's ledger and the
// inventory agree. Every charged pack is credited once, every paid item granted once, every paid
// continue delivered or given back once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/crash_point.h"
#include "support/engine_fixture.h"

namespace {

using nlohmann::json;

const std::string kSmall = "com.calvora.trundlo.smallzinnets";
const std::string kMedium = "com.calvora.trundlo.mediumzinnets";
const std::map<std::string, std::int64_t> kPackZinnets = {
    {kSmall, 100}, {kMedium, 550}, {"com.calvora.trundlo.largezinnets", 1200}};
constexpr std::int64_t kGuestGrant = 500;
constexpr std::int64_t kRemoveAdsPrice = 300;

// One start of the program: what it buys and plays, and where it is ended (empty: not at all).
struct Start {
    std::string crashAt;
    std::string args;
};

// Runs are bounded where no game over is needed, so a slow (sanitizer) build stays quick.
const std::string kNormal = "--max-frames 300";
const std::string kShop = "--shop " + kSmall + "," + kMedium + ",removeads " + kNormal;
// Plays to the crash for a paid continue.
const std::string kShopAll = "--shop " + kSmall + "," + kMedium + ",removeads --continues 1";

std::string Output(const std::string& command, int* status = nullptr) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    std::array<char, 8192> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    const int raw = pclose(pipe);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

int Play(const std::filesystem::path& data, const Start& start) {
    const std::string crash = start.crashAt.empty() ? "" : "TRUNDLO_CRASH_AT=" + start.crashAt + " ";
    int status = -1;
    Output(crash + TRUNDLO_EXE + " --headless --autoplay --seed 2 --skill 0 --data '" + data.string() + "' " +
               start.args + " >/dev/null 2>&1",
           &status);
    return status;
}

json Ledger(const std::filesystem::path& data) {
    return json::parse(Output(std::string(TRUNDLO_EXE) + " --ledger --data '" + data.string() + "'"), nullptr,
                       false);
}

// The wallet transactions of `kind` under each idempotency key.
std::map<std::string, std::vector<std::int64_t>> ByKey(const json& wallet, const std::string& kind) {
    std::map<std::string, std::vector<std::int64_t>> out;
    for (const json& t : wallet["transactions"])
        if (t["kind"] == kind) out[t["key"].get<std::string>()].push_back(t["amount"].get<std::int64_t>());
    return out;
}

void ExpectAgreement(const json& ledger) {
    ASSERT_TRUE(ledger.is_object());
    EXPECT_FALSE(ledger.contains("errors")) << ledger.dump();
    EXPECT_TRUE(ledger["journal"]["open"].empty()) << ledger["journal"].dump();
    const json& wallet = ledger["wallet"];
    ASSERT_TRUE(wallet.is_object());
    const auto awards = ByKey(wallet, "award");
    const auto transfers = ByKey(wallet, "transfer");
    for (const auto& [key, amounts] : awards) {
        EXPECT_FALSE(key.empty()) << "an award made without a key";
        EXPECT_EQ(amounts.size(), 1u) << "awarded twice under " << key;
    }
    for (const auto& [key, amounts] : transfers) EXPECT_EQ(amounts.size(), 1u) << "paid twice under " << key;

    std::int64_t expected = kGuestGrant;
    // Every pack the store charged is credited once, in its size.
    for (const json& order : ledger["store"]) {
        const std::string id = order["order"];
        EXPECT_EQ(order["state"], "confirmed") << id;
        const auto award = awards.find("award:" + id);
        ASSERT_NE(award, awards.end()) << "pack " << id << " charged and never credited";
        EXPECT_EQ(award->second.front(), kPackZinnets.at(order["product"].get<std::string>()));
        expected += award->second.front();
    }
    std::size_t itemsGranted = 0;
    std::map<std::string, std::string> outcomes;
    for (const json& entry : ledger["journal"]["closed"]) {
        const std::string key = entry["key"];
        const std::string outcome = entry["outcome"];
        outcomes[key] = outcome;
        const bool paid = transfers.count(key) > 0;
        const bool givenBack = awards.count("award:" + key) > 0;
        if (entry["kind"] == "item") {
            EXPECT_EQ(outcome, "granted") << key;
            EXPECT_TRUE(paid) << "item " << key << " granted without payment";
            itemsGranted += outcome == "granted";
            expected -= kRemoveAdsPrice;
        } else if (entry["kind"] == "continue") {
            EXPECT_TRUE(outcome == "continued" || outcome == "given back") << key << ": " << outcome;
            EXPECT_TRUE(paid) << key;
            EXPECT_EQ(givenBack, outcome == "given back") << key;
        }
    }
    // Every award answers a closed entry: nothing credited that the game did not mean to credit.
    for (const auto& [key, amounts] : awards) {
        const std::string entry = key.substr(key.find(':') + 1);
        EXPECT_TRUE(outcomes.count(entry)) << "award " << key << " of no journal entry";
    }
    for (const json& entry : ledger["journal"]["closed"])
        if (entry["kind"] == "continue" && entry["outcome"] == "continued")
            expected -= entry["amount"].get<std::int64_t>();
    EXPECT_EQ(wallet["balance"].get<std::int64_t>(), expected) << ledger.dump();

    std::size_t owned = 0;
    for (const auto& [player, items] : ledger["inventory"].items())
        for (const json& item : items) {
            EXPECT_FALSE(item.contains("uses")) << "a pack left unconsumed: " << item.dump();
            owned += item["item"] == "removeads";
        }
    EXPECT_EQ(owned, itemsGranted);
    EXPECT_LE(owned, 1u);
}

struct Case {
    const char* name;
    std::vector<Start> starts;  // the last one is a normal start
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class MoneyCrashTest : public ::testing::TestWithParam<Case> {};

TEST_P(MoneyCrashTest, StoreWalletAndInventoryAgreeAfterTheNextStart) {
    TestSupport::TempDir data;
    for (const Start& start : GetParam().starts) {
        SCOPED_TRACE(start.crashAt.empty() ? "normal start" : start.crashAt);
        const int status = Play(data.Path(), start);
        EXPECT_EQ(status, start.crashAt.empty() ? 0 : Engine::kCrashPointStatus)
            << (start.crashAt.empty() ? "the run failed" : "the run never reached the point");
    }
    ExpectAgreement(Ledger(data.Path()));
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    static std::vector<std::string> names;
    names.reserve(64);
    const auto add = [&](std::string name, std::vector<Start> starts) {
        names.push_back(std::move(name));
        starts.push_back({"", kNormal});
        cases.push_back({names.back().c_str(), std::move(starts)});
    };
    const std::string small = "--shop " + kSmall + " " + kNormal;
    const std::string medium = "--shop " + kMedium + " " + kNormal;
    for (const char* point : {"store-charged", "pack-journaled", "pack-validated", "pack-consumed",
                              "pack-awarded", "pack-closed"}) {
        // The first pack, then the second, of two sizes bought in a row.
        add(std::string(point) + "_first", {{point, kShop}});
        add(std::string(point) + "_second", {{std::string(point) + ":2", kShop}});
        // Two packs of different sizes in flight: the next start buys the second while it still
        // settles the first, and is ended at the same point.
        add(std::string(point) + "_both", {{point, small}, {point, medium}});
    }
    for (const char* point : {"item-journaled", "item-paid", "item-pay-recorded", "item-granted"})
        add(point, {{point, kShop}});
    for (const char* point : {"continue-journaled", "continue-paid", "continue-pay-recorded", "continue-starting"})
        add(point, {{point, kShopAll}});
    // The give-back of a lost continue ended too.
    add("refund-awarded", {{"continue-pay-recorded", kShopAll}, {"refund-awarded", kNormal}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPoint, MoneyCrashTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& test) {
                             std::string name = test.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
