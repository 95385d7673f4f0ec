// A Zinnet pack found in the inventory after start-up is consumed and credited to the wallet once,
// even when two inventory answers list it.
#include <gtest/gtest.h>

#include "support/bridge_fixture.h"

namespace BridgeTest {
namespace {

using Calvora::KeldBridge;

class PackCreditTest : public BridgeFixture {
protected:
    // What the store's validation would have put into the inventory: one pack bought for 0.99.
    void BuyPackInTheStore(const std::string& productId, const std::string& order) {
        Backend().SetReceiptVerifier([](const std::string&, const std::string&) { return Engine::Status(); });
        const std::string receipt =
            R"({"orderId":")" + order + R"(","packageName":"com.calvora.trundlo","productId":")" + productId +
            R"(","purchaseTime":1,"purchaseState":0,"purchaseToken":"token-)" + order + R"("})";
        bool done = false;
        Backend().ValidateStoreReceipt(
            {.currencyCode = "USD",
             .purchasePrice = 99,
             .receiptJson = receipt,
             .signature = "c2ln",
             .catalogVersion = ""},
            [&](const Engine::Backend::ValidateStoreReceiptResult&) { done = true; },
            [&](const Engine::Backend::BackendError& e) {
                ADD_FAILURE() << e.report;
                done = true;
            });
        ASSERT_TRUE(StepUntil([&] { return done; }));
    }
    std::size_t Awards() const {
        std::size_t n = 0;
        for (const std::string& line : recorder->With("message:Zinnets awarded: ")) n += !line.empty();
        return n;
    }
};

TEST_F(PackCreditTest, APackIsConsumedAndCreditedOnce) {
    MakeBridge();
    ASSERT_TRUE(StartUpAndLogIn());
    StepFrames(10);
    ASSERT_EQ(Awards(), 0u);
    BuyPackInTheStore("com.calvora.trundlo.smallzinnets", "GPA.0001");

    // Two logins at once: two inventory answers both list the pack before its consumption.
    KeldBridge::ZinnetsLogin(true);
    KeldBridge::ZinnetsLogin(true);
    ASSERT_TRUE(StepUntil([&] { return Awards() == 1 && recorder->Has("balance:600"); }));
    StepFrames(60);
    EXPECT_EQ(Awards(), 1u);
    EXPECT_TRUE(log.Contains("Successfully consumed: "));
    EXPECT_EQ(WalletBalance(), 600);
    // The consumed pack is gone from the backend's inventory after the next answer.
    KeldBridge::ZinnetsLogin(true);
    ASSERT_TRUE(StepUntil([&] { return recorder->With("catalog:").size() >= 4; }));
    StepFrames(10);
    EXPECT_FALSE(KeldBridge::IsInInventory("com.calvora.trundlo.smallzinnets"));
    EXPECT_EQ(Awards(), 1u);
}

TEST_F(PackCreditTest, ADurableItemIsNeverConsumed) {
    MakeBridge();
    ASSERT_TRUE(StartUpAndLogIn());
    // removeads bought with Zinnets: a durable item without uses.
    KeldBridge::BuyItem(Bridge()->catalog.back(), Calvora::CurrencyType::ZN);
    ASSERT_TRUE(StepUntil([&] { return KeldBridge::IsInInventory("removeads"); }));
    KeldBridge::ZinnetsLogin(true);
    StepFrames(60);
    EXPECT_TRUE(KeldBridge::IsInInventory("removeads"));
    EXPECT_FALSE(log.Contains("Successfully consumed: "));
    EXPECT_EQ(Awards(), 0u);
}

}  // namespace
}  // namespace BridgeTest
