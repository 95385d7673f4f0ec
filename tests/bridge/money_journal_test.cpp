// Money in flight through failures: awards the wallet refuses, loses or cannot be reached for are
// credited once when it answers again; a store purchase handed back after its credit is not
// credited again even by a wallet that ignores idempotency keys; two presses of Buy pay once.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bridge/catalog_item_ui.h"
#include "platform/store.h"
#include "services/store/local_store.h"
#include "services/wallet_emulator/wallet_emulator.h"
#include "support/bridge_fixture.h"
#include "support/fault_server.h"

namespace BridgeTest {
namespace {

using Calvora::KeldBridge;
using TestSupport::ReceivedRequest;
using TestSupport::Reply;

// Checks that an award ends in a single wallet credit whatever happens on the way, by stepping the
// bridge through frames and comparing its award messages with the wallet's balance. Two tests put
// a proxy between bridge and wallet that refuses, delays or strips requests around Forward;
// another stops the wallet and starts a second one at the same port. MoneyJournalTest supplies the
// bought pack and the award count, and DoublePressTest builds on it for a purchase paid in
// Zinnets. Accounts start at 500, so one small pack must give exactly 600.
const std::string kSmall = "com.calvora.trundlo.smallzinnets";

Reply Json(int status, std::string body) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// Passes a request on to the local wallet as it came, less the headers `drop` names.
Reply Forward(int walletPort, const ReceivedRequest& request, const std::string& drop = "") {
    httplib::Client wallet("127.0.0.1", walletPort);
    httplib::Headers headers;
    for (const auto& [name, value] : request.headers) {
        // These three describe the connection to the proxy; the client writes its own for the
        // wallet, and copied ones could clash with them. Names are compared with their case, so
        // `drop` must be spelt as the game sends it.
        const bool hop = name == "Host" || name == "Content-Length" || name == "Connection";
        if (!hop && name != drop) headers.emplace(name, value);
    }
    const std::string target = request.path + (request.query.empty() ? "" : "?" + request.query);
    const auto type = request.Header("Content-Type");
    // A POST keeps its body and content type; every other method goes out as a GET without a body.
    auto reply = request.method == "POST" ? wallet.Post(target.c_str(), headers, request.body, type.c_str())
                                          : wallet.Get(target.c_str(), headers);
    // The result is empty when no HTTP answer came at all; an error status from the wallet is
    // passed on below as it is.
    if (!reply) return Json(502, R"({"message":"wallet unreachable"})");
    Reply answer = Json(reply->status, reply->body);
    answer.contentType = reply->get_header_value("Content-Type");
    return answer;
}

bool IsAward(const ReceivedRequest& request) {
    // rfind at position 0 is a prefix test. The 9 is the length of "/transfer", and the size check
    // keeps the subtraction from wrapping round: "/v1/accounts/7/transfer" matches,
    // "/v1/accounts/7" does not.
    return request.method == "POST" && request.path.rfind("/v1/accounts/", 0) == 0 &&
           request.path.size() > 9 && request.path.substr(request.path.size() - 9) == "/transfer";
}

class MoneyJournalTest : public BridgeFixture {
protected:
    // Counts awards the bridge reported, not transfers the wallet carried out, so the tests check
    // WalletBalance() as well.
    std::size_t Awards() const { return recorder->With("message:Zinnets awarded: ").size(); }
    // What the store's validation puts into the inventory: one small pack bought for 0.99.
    void PackInTheInventory(const std::string& order) {
        // Accepts any receipt, so the made-up signature below passes and no store key is needed.
        Backend().SetReceiptVerifier([](const std::string&, const std::string&) { return Engine::Status(); });
        // The order goes into both the order id and the token, so purchases with different orders
        // have nothing identifying in common.
        const std::string receipt =
            R"({"orderId":")" + order + R"(","packageName":"com.calvora.trundlo","productId":")" + kSmall +
            R"(","purchaseTime":1,"purchaseState":0,"purchaseToken":"t-)" + order + R"("})";
        // Both callbacks set this, so a refused receipt ends the wait at once instead of running
        // into its limit.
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
};

TEST_F(MoneyJournalTest, AnAwardRefusedThenLostToATimeoutIsCreditedOnceWhenTheWalletAnswers) {
    const int walletPort = services.Wallet()->Port();
    // Atomic because the proxy's handler counts on a server thread while the test reads the value.
    std::atomic<int> awards{0};
    TestSupport::FaultServer proxy;
    proxy.On("*", "*", [&](const ReceivedRequest& request) {
        // Only transfers are disturbed; login and balance requests pass, or start-up would never
        // finish.
        if (!IsAward(request)) return Forward(walletPort, request);
        const int n = ++awards;
        // Answered without forwarding, so the wallet knows nothing of the first attempt.
        if (n == 1) return Json(401, R"({"message":"Invalid server token"})");
        // Forwarding comes before the delay: the wallet has already credited the second attempt
        // when the game gives up on it, so the third must be recognised as a repeat.
        Reply reply = Forward(walletPort, request);
        // Paid, but the answer comes too late for the game.
        if (n == 2) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return reply;
    });
    RestartProcess(false, 1.0);
    MakeBridge({.walletApiUrl = proxy.Url("/v1")});
    ASSERT_TRUE(StartUpAndLogIn());
    PackInTheInventory("GPA.0001");
    // The pack was validated without the bridge taking part; this login brings an inventory answer
    // that lists it, which starts the award.
    KeldBridge::ZinnetsLogin(true);

    ASSERT_TRUE(StepUntil([&] { return Awards() == 1; }, 20000));
    // Gives a surplus retry time to show up before the counts are checked.
    StepFrames(200);
    EXPECT_GE(awards.load(), 3);
    EXPECT_TRUE(recorder->Has(
        "message:OnAwardZinnetsFailed: 401 Unauthorized {\"message\":\"Invalid server token\"}"));
    // One failure for the 401 and one for the late answer; the third attempt succeeds.
    EXPECT_EQ(recorder->With("message:OnAwardZinnetsFailed: ").size(), 2u);
    EXPECT_EQ(Awards(), 1u);
    EXPECT_EQ(WalletBalance(), 600);
    EXPECT_TRUE(Engine::MoneyJournal::Entries(true).empty());
}

TEST_F(MoneyJournalTest, AnAwardToAWalletThatIsDownIsCreditedOnceItIsBack) {
    MakeBridge();
    ASSERT_TRUE(StartUpAndLogIn());
    Calvora::Services::WalletEmulatorSettings settings = services.Wallet()->Settings();
    // The port in use is written into the copied settings before Stop(), so the second emulator
    // listens where the bridge already sends its requests.
    settings.port = services.Wallet()->Port();
    services.Wallet()->Stop();

    PackInTheInventory("GPA.0002");
    KeldBridge::ZinnetsLogin(true);
    // Three failures show that the award is being retried, not dropped after its first error.
    ASSERT_TRUE(
        StepUntil([&] { return recorder->With("message:OnAwardZinnetsFailed: ").size() >= 3; }, 20000));
    EXPECT_TRUE(log.Contains("connection refused"));
    EXPECT_EQ(Awards(), 0u);

    Calvora::Services::WalletEmulator back(settings);
    ASSERT_TRUE(back.Start()) << back.LastError();
    ASSERT_TRUE(StepUntil([&] { return Awards() == 1; }, 40000));
    StepFrames(200);
    EXPECT_EQ(Awards(), 1u);
    // The 500 granted by the stopped wallet plus 100 for the pack, so the account must also have
    // outlived the first emulator.
    EXPECT_EQ(WalletBalance(), 600);
    EXPECT_TRUE(Engine::MoneyJournal::Entries(true).empty());
}

TEST_F(MoneyJournalTest, AStorePurchaseHandedBackAfterItsCreditIsNotCreditedAgain) {
    // A wallet that does not know idempotency keys: only the game's own record stands in the way.
    const int walletPort = services.Wallet()->Port();
    TestSupport::FaultServer proxy;
    proxy.On("*", "*",
             [&](const ReceivedRequest& request) { return Forward(walletPort, request, "Idempotency-Key"); });
    MakeBridge({.walletApiUrl = proxy.Url("/v1")});
    ASSERT_TRUE(StartUpAndLogIn());
    ASSERT_TRUE(StepUntil([&] { return Bridge()->IsInitialized(); }));
    for (const auto& item : Bridge()->catalog)
        if (item.itemId == kSmall) KeldBridge::BuyItem(item, Calvora::CurrencyType::RM);
    // The credit must be complete before the purchase is handed over again, otherwise the replay
    // would meet an award still under way.
    ASSERT_TRUE(StepUntil([&] { return Awards() == 1 && recorder->Has("balance:600"); }));
    const auto orders = services.Store()->Orders().All();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].state, "confirmed");

    // The store hands the purchase over again, as it does when the game's confirmation was lost.
    Engine::Store::Product product;
    product.definition = {kSmall, kSmall, Engine::Store::ProductType::Consumable};
    product.metadata = {"USD", "0.99", "Small Zinnet Pack"};
    product.availableToPurchase = true;
    // The receipt and transaction id of the confirmed order make this the same purchase to the
    // bridge, not a new one.
    product.receipt = orders[0].receipt;
    product.transactionID = orders[0].orderId;
    // Complete tells the store that the purchase needs no further handling. The second round shows
    // that the first replay does not use up the record.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Bridge()->ProcessPurchase({&product}), Engine::Store::PurchaseProcessingResult::Complete);
    StepFrames(200);
    EXPECT_EQ(Awards(), 1u);
    EXPECT_EQ(WalletBalance(), 600);
}

// The parameter is the number of frames stepped between the two presses: 0 puts both in one frame,
// 1 puts them in consecutive frames.
class DoublePressTest : public MoneyJournalTest, public ::testing::WithParamInterface<int> {};

TEST_P(DoublePressTest, TwoPressesOfBuyPayOnceAndGrantOnce) {
    const int framesBetween = GetParam();
    // Stored before the bridge is made, because the start-up login picks its user from the stored
    // tokens.
    StoreRegisteredUser();
    MakeBridge({.withMenu = true});
    ASSERT_TRUE(StartUpAndLogIn());
    ASSERT_FALSE(KeldBridge::IsGuest());
    ASSERT_EQ(KeldBridge::Balance(), 500);
    Calvora::CatalogItemUI& row = *Menu()->catalogItemsUI.at("removeads");
    ASSERT_TRUE(row.buyButton->interactable);

    row.buyButton->Click();
    StepFrames(framesBetween);
    // Busy until the purchase ends: the row says so and its button does nothing.
    EXPECT_TRUE(KeldBridge::IsPurchaseInFlight("removeads"));
    EXPECT_FALSE(row.buyButton->interactable);
    EXPECT_EQ(row.amountText->text, "Buying...");
    row.buyButton->Click();
    // Calls the bridge directly, past the disabled button, so the bridge itself has to turn the
    // purchase away.
    KeldBridge::BuyItem(row.item, Calvora::CurrencyType::ZN);

    ASSERT_TRUE(StepUntil(
        [&] { return recorder->Has("purchase:Success") && KeldBridge::IsInInventory("removeads"); }));
    StepFrames(120);
    // A single Begin shows that the rejected presses did not even open a purchase.
    EXPECT_EQ(recorder->With("purchase:"), (std::vector<std::string>{"purchase:Begin", "purchase:Success"}));
    // 500 less the price of 300, taken once.
    EXPECT_EQ(WalletBalance(), 200);
    std::size_t owned = 0;
    for (const auto& record : *Bridge()->inventory) owned += record.itemId == "removeads";
    EXPECT_EQ(owned, 1u);
    EXPECT_FALSE(KeldBridge::IsPurchaseInFlight("removeads"));
}

INSTANTIATE_TEST_SUITE_P(InOneFrameAndInConsecutiveFrames, DoublePressTest, ::testing::Values(0, 1));

}  // namespace
}  // namespace BridgeTest
