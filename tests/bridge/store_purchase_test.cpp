// Real-money purchases through the local store: the receipt is validated by the embedded backend,
// the pack consumed and credited once; failed or refused purchases close the purchase popup with
// "Fail" and credit nothing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/store.h"
#include "services/store/local_store.h"
#include "services/store/receipt_signature.h"
#include "support/bridge_fixture.h"

namespace BridgeTest {
namespace {

using Calvora::KeldBridge;
using Calvora::Services::LocalPurchaseOutcome;

// Runs real-money purchases from BuyItem through the local store, receipt validation and
// consumption to the wallet credit, and checks the paths that must grant nothing. Most tests begin
// with StartUpWithTheStore, which leaves a ready store, a balance of 500 and an empty record of
// events. The test of forged receipts goes round the store's purchase flow and hands products
// straight to ProcessPurchase, with receipts taken apart and rebuilt by PurchaseData and
// WithPurchaseData. Outcomes are read from the recorded events, the log and the wallet's balance.
const std::string kSmall = "com.calvora.trundlo.smallzinnets";
const std::string kMedium = "com.calvora.trundlo.mediumzinnets";

class StorePurchaseTest : public BridgeFixture {
protected:
    Calvora::Services::LocalStore& Store() { return *services.Store(); }
    // The reference points into the bridge's catalog, so use it at once and do not keep it while
    // frames are stepped.
    const Engine::Backend::CatalogRecord& Item(const std::string& id) {
        for (const auto& item : Bridge()->catalog)
            if (item.itemId == id) return item;
        // Static, so that the reference returned for an unknown id stays valid after the call; the
        // test is marked as failed but goes on.
        static const Engine::Backend::CatalogRecord none;
        ADD_FAILURE() << "no catalog item " << id;
        return none;
    }
    std::size_t Awards() const { return recorder->With("message:Zinnets awarded: ").size(); }
    void StartUpWithTheStore() {
        MakeBridge();
        ASSERT_TRUE(StartUpAndLogIn());
        // A finished wallet login does not mean that the store is ready, so that is waited for
        // separately.
        ASSERT_TRUE(StepUntil([&] { return Bridge()->IsInitialized(); }));
        ASSERT_EQ(KeldBridge::Balance(), 500);
        // Drops the start-up events, so later exact comparisons and counts see only what the
        // purchase caused.
        recorder->lines.clear();
    }
};

TEST_F(StorePurchaseTest, ARealMoneyPackIsValidatedConsumedAndCreditedOnce) {
    StartUpWithTheStore();
    // Inventory answers that list the pack while its consume is still unanswered.
    int listedBeforeConsumed = 0;
    Engine::Subscriptions listening;
    // The handler captures locals by reference; `listening` holds the subscription until Release()
    // below, before the results are checked.
    listening +=
        KeldBridge::OnCatalogUpdated.Subscribe([&](const std::vector<Engine::Backend::CatalogRecord>&) {
            if (KeldBridge::IsInInventory(kSmall) && !log.Contains("Successfully consumed: "))
                ++listedBeforeConsumed;
        });
    // A slow backend: two more inventory requests go out before the validation's own one.
    Backend().SetLatencyFrames(100);
    KeldBridge::BuyItem(Item(kSmall), Calvora::CurrencyType::RM);
    // This line shows that the purchase has reached the bridge; only then do the logins send
    // inventory requests that overlap with its validation.
    ASSERT_TRUE(StepUntil([&] { return log.Contains("Processing transaction: LOCAL."); }));
    KeldBridge::ZinnetsLogin(true);
    KeldBridge::ZinnetsLogin(true);
    ASSERT_TRUE(StepUntil([&] { return Awards() == 1 && recorder->Has("balance:600"); }));
    Backend().SetLatencyFrames(1);
    // Longer than the 100-frame latency, so answers still on their way arrive before the counts
    // are checked.
    StepFrames(300);
    listening.Release();

    // Proves that the overlap took place; without it, the single credit below would say nothing
    // about repeated listings.
    EXPECT_GE(listedBeforeConsumed, 2);
    EXPECT_TRUE(log.Contains("Validation successful!"));
    EXPECT_EQ(Awards(), 1u);
    EXPECT_EQ(WalletBalance(), 600);
    EXPECT_EQ(recorder->With("purchase:"), (std::vector<std::string>{"purchase:Begin", "purchase:Success"}));
    // The consumed pack is gone from the next inventory answer, and nothing more is credited.
    const std::size_t answers = recorder->With("catalog:").size();
    KeldBridge::ZinnetsLogin(true);
    // Waits for an event newer than the login, since the inventory held until then may still list
    // the pack.
    ASSERT_TRUE(StepUntil([&] { return recorder->With("catalog:").size() > answers; }));
    StepFrames(30);
    EXPECT_FALSE(KeldBridge::IsInInventory(kSmall));
    EXPECT_EQ(Awards(), 1u);
}

TEST_F(StorePurchaseTest, ACreditedPackIsNotCreditedAgainAfterARestart) {
    StartUpWithTheStore();
    KeldBridge::BuyItem(Item(kSmall), Calvora::CurrencyType::RM);
    ASSERT_TRUE(StepUntil([&] { return Awards() == 1 && recorder->Has("balance:600"); }));
    StepFrames(30);

    // A new process on the same data, with the store and its key as the services make them.
    RestartProcess();
    Calvora::Services::LocalStoreSettings settings;
    settings.dataFolder = data_.Path() / "store";
    auto& store = Calvora::Services::LocalStore::Install(runtime(), settings);
    // The verifier must hold the key of the store installed just above, as receipts signed with
    // any other key are refused.
    Backend().SetReceiptVerifier(Calvora::Services::MakeReceiptVerifier(store.PublicKeyPem()));
    MakeBridge();
    ASSERT_TRUE(StartUpAndLogIn());
    ASSERT_TRUE(StepUntil([&] { return Bridge()->IsInitialized(); }));
    KeldBridge::ZinnetsLogin(true);
    StepFrames(120);
    // The record of events starts afresh with the process, so 0 here means no second award, while
    // the balance of 600 carries over.
    EXPECT_EQ(Awards(), 0u);
    EXPECT_FALSE(log.Contains("Successfully consumed: "));
    EXPECT_EQ(WalletBalance(), 600);
}

TEST_F(StorePurchaseTest, AFailedOrCancelledStorePurchaseClosesThePopupWithFail) {
    const struct {
        LocalPurchaseOutcome outcome;
        std::string reason;
    } cases[] = {{LocalPurchaseOutcome::Cancel, "UserCancelled"},
                 {LocalPurchaseOutcome::Fail, "PaymentDeclined"}};
    StartUpWithTheStore();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Both cases share one start-up, so the first one's "purchase:Fail" would end the second
        // one's wait at once. The log is kept, but the two reasons differ.
        recorder->lines.clear();
        Store().SetPurchaseOutcome(c.outcome);
        KeldBridge::BuyItem(Item(kSmall), Calvora::CurrencyType::RM);
        ASSERT_TRUE(StepUntil([&] { return recorder->Has("purchase:Fail"); }));
        StepFrames(30);
        EXPECT_EQ(recorder->With("purchase:"), (std::vector<std::string>{"purchase:Begin", "purchase:Fail"}));
        EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "OnPurchaseFailed: FAIL. Product: '" + kSmall +
                                                              "', PurchaseFailureReason: " + c.reason));
        EXPECT_EQ(Awards(), 0u);
    }
    EXPECT_EQ(WalletBalance(), 500);
}

// The payload of `receipt` with its purchase data text replaced.
std::string WithPurchaseData(const std::string& receipt, const std::string& data,
                             const std::string* signature) {
    // Payload is itself a JSON text, so it is parsed separately and written back before the outer
    // object.
    nlohmann::json outer = nlohmann::json::parse(receipt);
    nlohmann::json payload = nlohmann::json::parse(outer["Payload"].get<std::string>());
    payload["json"] = data;
    // With null the genuine signature stays, which puts changed data under a signature made for
    // the original text.
    if (signature) payload["signature"] = *signature;
    outer["Payload"] = payload.dump();
    return outer.dump();
}

// Returns the innermost text unparsed, because that exact text is what the store signed.
std::string PurchaseData(const std::string& receipt) {
    const nlohmann::json outer = nlohmann::json::parse(receipt);
    return nlohmann::json::parse(outer["Payload"].get<std::string>())["json"].get<std::string>();
}

TEST_F(StorePurchaseTest, AForgedOrAlteredReceiptOrOneForAnotherProductGrantsNothing) {
    StartUpWithTheStore();
    // A working key pair of its own, in a separate folder, so it differs from the store's only in
    // not being the store's.
    auto forger = Calvora::Services::ReceiptSigner::LoadOrCreate(data_.Path() / "forger" / "key.pem");
    ASSERT_TRUE(forger) << forger.error();

    std::string transaction;
    const std::string genuine = Store().MakeReceipt(kSmall, transaction);
    const std::string data = PurchaseData(genuine);
    std::string altered = data;
    // Swaps the dot for a 9, so the text stays valid JSON of the same length and only the
    // signature check can notice.
    altered.replace(altered.find("LOCAL."), 6, "LOCAL9");
    // Signs the unaltered data, so the key is the only thing wrong in this case.
    const std::string forgedSignature = (*forger)->Sign(data);
    // Indented output: the same values in different bytes, which shows that the signature is
    // checked over the text and not over the fields.
    const std::string reserialised = nlohmann::json::parse(data).dump(2);

    // The first three fail the signature check. The last receipt is properly signed but names the
    // medium pack while the product is the small one, so the comparison of products has to catch
    // it, with a different log text.
    const struct {
        const char* name;
        std::string receipt;
        const char* logged;  // what says why nothing was granted
    } cases[] = {
        {"signed with another key", WithPurchaseData(genuine, data, &forgedSignature), "Validation failed: "},
        {"purchase data altered", WithPurchaseData(genuine, altered, nullptr), "Validation failed: "},
        {"purchase data re-serialised", WithPurchaseData(genuine, reserialised, nullptr),
         "Validation failed: "},
        {"receipt for another product", Store().MakeReceipt(kMedium, transaction), "not validated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three cases wait for the same text, and a line left from the case before would end the
        // wait too early.
        log.Clear();
        Engine::Store::Product product;
        product.definition = {kSmall, kSmall, Engine::Store::ProductType::Consumable};
        product.metadata = {"USD", "0.99", "Small Zinnet Pack"};
        product.availableToPurchase = true;
        product.receipt = c.receipt;
        // A separate id for each case, so none can be taken for a purchase already seen.
        product.transactionID = std::string("forged: ") + c.name;
        // Left pending for the store, which refunds it once the receipt is refused.
        EXPECT_EQ(Bridge()->ProcessPurchase({&product}), Engine::Store::PurchaseProcessingResult::Pending);
        ASSERT_TRUE(StepUntil([&] { return log.Contains(c.logged); }));
        StepFrames(30);
        EXPECT_FALSE(log.Contains("Validation successful!"));
        EXPECT_FALSE(KeldBridge::IsInInventory(kSmall));
        // The last receipt names this pack, so it must not be granted either.
        EXPECT_FALSE(KeldBridge::IsInInventory(kMedium));
    }
    EXPECT_EQ(Awards(), 0u);
    EXPECT_EQ(WalletBalance(), 500);
}

TEST_F(StorePurchaseTest, APackWithoutAnAwardIsRefundedAndNeverGranted) {
    MakeBridge();
    // Set before start-up, because the award table is formed from these two lists during the
    // chain. Names and prices pair up by position, so only the small pack has an award (100),
    // while the medium one is still in the catalog.
    Bridge()->itemNames = {"smallzinnets"};
    Bridge()->itemPrices = {100};
    ASSERT_TRUE(StartUpAndLogIn());
    ASSERT_TRUE(StepUntil([&] { return Bridge()->IsInitialized(); }));
    KeldBridge::BuyItem(Item(kMedium), Calvora::CurrencyType::RM);
    ASSERT_TRUE(
        StepUntil([&] { return log.Contains(Engine::LogLevel::Error, "No Zinnets award for " + kMedium); }));
    StepFrames(30);
    EXPECT_FALSE(KeldBridge::IsInInventory(kMedium));
    // The missing award is noticed before the receipt is validated, so the pack never enters the
    // inventory.
    EXPECT_FALSE(log.Contains("Validation successful!"));
    EXPECT_EQ(Awards(), 0u);
    const auto orders = Store().Orders().All();
    // Stops here if there is no order, since the next check reads the first one.
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].state, "refunded");
    EXPECT_TRUE(recorder->Has("purchase:Fail"));
}

}  // namespace
}  // namespace BridgeTest
