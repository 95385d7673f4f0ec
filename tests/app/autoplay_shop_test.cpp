// The headless autopilot shopping on the main menu before it plays, and continuing after an ad.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/engine_fixture.h"
#include "support/game_run.h"

namespace {

using TestSupport::AutoplaySummary;

TEST(AutoplayShopTest, BuysThroughTheShopRowsThenContinuesAfterAnAd) {
    TestSupport::TempDir data;
    const nlohmann::json s = AutoplaySummary(
        "--seed 2 --skill 0 --max-frames 3000 --ad-continue --shop removeads,no-such-item,removeads",
        data.Path());
    ASSERT_TRUE(s.is_object());
    const auto& purchases = s["purchases"];
    ASSERT_EQ(purchases.size(), 3u);
    // The guest warning is answered with its "Buy"; 300 Zinnets leave the 500 of the guest's grant.
    EXPECT_EQ(purchases[0]["item"], "removeads");
    EXPECT_EQ(purchases[0]["status"], "Success");
    EXPECT_EQ(purchases[0]["balance"], 200);
    EXPECT_EQ(purchases[1]["status"], "NotInCatalog");
    // Owned now, and too dear besides: its row offers no purchase.
    EXPECT_EQ(purchases[2]["status"], "Unavailable");
    EXPECT_EQ(purchases[2]["balance"], 200);
    // The rewarded ad paid for the continue; no Zinnets did.
    EXPECT_EQ(s["ad_continues"], 1);
    EXPECT_EQ(s["continues"], 0);
    EXPECT_EQ(s["balance_after"], 200);
    const auto starts = s["km_at_start"].get<std::vector<int>>();
    const auto crashes = s["km_at_crash"].get<std::vector<int>>();
    ASSERT_GE(starts.size(), 2u);
    ASSERT_GE(crashes.size(), 1u);
    EXPECT_EQ(starts[1], crashes[0]);
}

}  // namespace
