// The headless autopilot from the main menu: it waits for the startup chain with the local
// services, plays, pays for continues from the guest's grant and goes home.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"
#include "support/game_run.h"

namespace {

constexpr int kGrant = 500;  // what the local wallet credits a new guest
constexpr int kPrice = 100;  // the Extra Life price

using TestSupport::AutoplaySummary;

// What every chain of runs must show: each paid continue cost the price, and each continued run
// started at the whole km where the one before it crashed.
void ExpectAChainOfRuns(const nlohmann::json& s, int allowed) {
    ASSERT_TRUE(s.is_object());
    const int continues = s["continues"].get<int>();
    EXPECT_GE(continues, 0);
    EXPECT_LE(continues, allowed);
    EXPECT_EQ(s["balance_before"], kGrant);
    EXPECT_EQ(s["balance_after"], kGrant - kPrice * continues);
    const auto starts = s["km_at_start"].get<std::vector<int>>();
    const auto crashes = s["km_at_crash"].get<std::vector<int>>();
    ASSERT_EQ(starts.size(), static_cast<std::size_t>(continues + 1));
    // The last run either crashed (and went home) or ran out of frames.
    ASSERT_TRUE(crashes.size() == starts.size() || crashes.size() + 1 == starts.size());
    if (continues < allowed && crashes.size() == starts.size())
        ADD_FAILURE() << "a crashed run went home with continues left";
    EXPECT_EQ(starts[0], 0);
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i], crashes[i - 1]) << "run " << i;
    for (std::size_t i = 0; i < crashes.size(); ++i) EXPECT_GE(crashes[i], starts[i]) << "run " << i;
    EXPECT_EQ(s["state"], crashes.size() == starts.size() ? "GameOver" : "InGame");
    const auto messages = s["messages"].get<std::vector<std::string>>();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Starting with Authentication");
    EXPECT_EQ(messages[1], "[Vantaro] Successful sign in");
    EXPECT_EQ(messages[2], "Fetched Catalog Items");
    EXPECT_TRUE(s["leaderboard"].is_array());
}

TEST(AutoplayContinuesTest, ContinuesArePaidFromTheGuestsGrantAndResumeWhereTheRunCrashed) {
    // A careless autopilot with short runs, over a few seeds side by side.
    struct Case {
        int seed;
        int continues;
    };
    const std::vector<Case> cases{{1, 0}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}};
    TestSupport::TempDir data;
    std::vector<nlohmann::json> results(cases.size());
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < cases.size(); ++i)
        runs.emplace_back([&, i] {
            results[i] =
                AutoplaySummary("--skill 0 --max-frames 6000 --seed " + std::to_string(cases[i].seed) +
                                    " --continues " + std::to_string(cases[i].continues),
                                data.Path() / std::to_string(i));
        });
    for (auto& run : runs) run.join();
    int fullChains = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("seed " + std::to_string(cases[i].seed));
        ExpectAChainOfRuns(results[i], cases[i].continues);
        if (results[i].is_object() && cases[i].continues > 0 && results[i]["continues"] == cases[i].continues)
            ++fullChains;
    }
    EXPECT_GT(fullChains, 0) << "no chain paid all its continues";
}

TEST(AutoplayContinuesTest, TwoContinuesAskedForAreTwoPaid) {
    // The plain command: with no frame bound given, each run plays until it crashes.
    TestSupport::TempDir data;
    const nlohmann::json s = AutoplaySummary("--continues 2", data.Path());
    ExpectAChainOfRuns(s, 2);
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(s["continues"], 2);
    EXPECT_EQ(s["balance_after"], kGrant - 2 * kPrice);
}

TEST(AutoplayContinuesTest, ASecondStartFindsTheGuestAndItsBalance) {
    TestSupport::TempDir data;
    const nlohmann::json first =
        AutoplaySummary("--skill 0 --max-frames 6000 --seed 2 --continues 1", data.Path());
    ASSERT_TRUE(first.is_object());
    const nlohmann::json second = AutoplaySummary("--skill 0 --max-frames 6000 --seed 2", data.Path());
    ASSERT_TRUE(second.is_object());
    EXPECT_EQ(second["balance_before"], first["balance_after"]);
    EXPECT_EQ(second["balance_after"], first["balance_after"]);
    EXPECT_EQ(second["continues"], 0);
}

}  // namespace
