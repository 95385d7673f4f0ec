// The local store on a live engine: its key, its products and prices from the catalog, answers in a
// later frame, signed receipts and the backend's check of them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/store.h"
#include "services/backend/local_backend.h"
#include "services/store/local_store.h"
#include "services/store/receipt_signature.h"
#include "support/engine_fixture.h"

namespace {

namespace S = Engine::Store;
using Calvora::Services::LocalPurchaseOutcome;
using Calvora::Services::LocalStore;
using Calvora::Services::LocalStoreSettings;

// The one item with a real-money price in these tests, 0.99 USD in the engine fixture's catalog.
// The expected texts below are built on that price.
const std::string kSmall = "com.calvora.trundlo.smallzinnets";

// Digits past the second decimal are cut, so 4.999 gives 499, and a missing digit counts as zero,
// so 1.1 gives 110. The 0.29 row catches arithmetic in double, where 0.29 * 100 falls just under
// 29 and would be cut to 28. The result must fit 32 bits: 42949672.95 is the largest price that
// does, and one cent more gives no value instead of wrapping to 0.
TEST(StoreMinorUnits, DecimalPricesBecomeMinorUnitsWithoutRounding) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> minor;
    } cases[] = {
        {"0.99", 99u},
        {"0.29", 29u},
        {"4.999", 499u},
        {"1.1", 110u},
        {"12", 1200u},
        {"0.01", 1u},
        {"0.009", 0u},
        {"2.", 200u},
        {".5", 50u},
        {"42949672.95", 4294967295u},
        {"", std::nullopt},
        {".", std::nullopt},
        {"-1.00", std::nullopt},
        {"1,99", std::nullopt},
        {"1.2.3", std::nullopt},
        {"42949672.96", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(S::MinorUnits(c.text), c.minor) << c.text;
}

// Records what the store said to its listener.
class Listener final : public S::StoreListener {
public:
    // One entry per callback, in the order they came. The tests compare the whole list, so a
    // second or stray callback fails them just as a missing one does.
    std::vector<std::string> said;
    S::StoreController* controller = nullptr;
    std::string lastReceipt;
    void OnInitialized(S::StoreController* c, S::ExtensionProvider*) override {
        controller = c;
        said.push_back("initialized");
    }
    void OnInitializeFailed(S::InitializationFailureReason r) override {
        said.push_back("initfailed:" + std::string(S::InitializationFailureReasonName(r)));
    }
    S::PurchaseProcessingResult ProcessPurchase(const S::PurchaseEventArgs& e) override {
        lastReceipt = e.purchasedProduct->receipt;
        said.push_back("purchased:" + e.purchasedProduct->definition.id);
        return S::PurchaseProcessingResult::Complete;
    }
    // The product is null when the store does not know the requested id, and the entry then holds
    // a question mark in its place.
    void OnPurchaseFailed(const S::Product* p, S::PurchaseFailureReason r) override {
        said.push_back("failed:" + (p ? p->definition.id : std::string("?")) + ":" +
                       std::string(S::PurchaseFailureReasonName(r)));
    }
};

class LocalStoreTest : public TestSupport::EngineTest {
protected:
    // Installs a store over the same folder each time. A second call in one test therefore stands
    // for the next start of the program, which finds the key that the first left on disk.
    LocalStore& Make() {
        LocalStoreSettings settings;
        settings.dataFolder = data_.Path() / "store";
        return LocalStore::Install(runtime(), settings);
    }
    // Answers wait for a later frame, so a test that expects lasting silence has to step too, or
    // an empty list would prove nothing.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) runtime().Step();
    }
};

TEST_F(LocalStoreTest, TheKeyIsMadeOnceWithOwnerOnlyMode) {
    const std::string first = Make().PublicKeyPem();
    ASSERT_FALSE(first.empty());
    struct stat info {};
    ASSERT_EQ(::stat((data_.Path() / "store" / "store_key.pem").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((data_.Path() / "store").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A new key here would make receipts signed before the restart fail against the public key
    // given out now.
    EXPECT_EQ(Make().PublicKeyPem(), first);
}

TEST_F(LocalStoreTest, AStartMakesNoKeyTheFirstChargeDoesAndTheNextStartReadsIt) {
    const auto keyFile = data_.Path() / "store" / "store_key.pem";
    LocalStore& store = Make();
    // The store counts as usable before anything is written. ExistingPublicKeyPem, unlike
    // PublicKeyPem, reports the lack of a key as an empty string instead of making one.
    EXPECT_TRUE(store.Usable());
    EXPECT_FALSE(std::filesystem::exists(keyFile));
    EXPECT_TRUE(store.ExistingPublicKeyPem().empty());
    std::string transaction;
    ASSERT_FALSE(store.MakeReceipt(kSmall, transaction).empty());
    EXPECT_TRUE(std::filesystem::exists(keyFile));
    const std::string made = store.ExistingPublicKeyPem();
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(Make().ExistingPublicKeyPem(), made);  // read at start, not made again
}

TEST_F(LocalStoreTest, ProductsComeFromTheCatalogAndAnswersInALaterFrame) {
    LocalStore& store = Make();
    Listener listener;
    auto configuration = S::ConfigurationBuilder::Instance(S::StoreModule::GooglePlay);
    configuration.AddProduct(kSmall, S::ProductType::Consumable)
        .AddProduct("removeads", S::ProductType::Consumable);
    store.Initialize(&listener, configuration);
    EXPECT_TRUE(listener.said.empty());
    Step(2);
    ASSERT_EQ(listener.said, std::vector<std::string>{"initialized"});
    const S::Product* small = listener.controller->WithID(kSmall);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(small->availableToPurchase);
    EXPECT_EQ(small->metadata.isoCurrencyCode, "USD");
    EXPECT_EQ(small->metadata.localizedPriceText, "0.99");
    // No real-money price: not for sale in this store.
    EXPECT_FALSE(listener.controller->WithID("removeads")->availableToPurchase);

    // The last two rows ask for Confirm and still fail, so the set outcome decides nothing for a
    // product that cannot be sold. The id "unknown" was not configured, which leaves the store no
    // product to hand over.
    const struct {
        LocalPurchaseOutcome outcome;
        std::string id;
        std::string said;
    } cases[] = {
        {LocalPurchaseOutcome::Confirm, kSmall, "purchased:" + kSmall},
        {LocalPurchaseOutcome::Cancel, kSmall, "failed:" + kSmall + ":UserCancelled"},
        {LocalPurchaseOutcome::Fail, kSmall, "failed:" + kSmall + ":PaymentDeclined"},
        {LocalPurchaseOutcome::Confirm, "removeads", "failed:removeads:ProductUnavailable"},
        {LocalPurchaseOutcome::Confirm, "unknown", "failed:?:ProductUnavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        listener.said.clear();
        store.SetPurchaseOutcome(c.outcome);
        listener.controller->InitiatePurchase(c.id);
        EXPECT_TRUE(listener.said.empty());
        Step(2);
        EXPECT_EQ(listener.said, std::vector<std::string>{c.said});
    }
    // A forgotten listener hears nothing more.
    listener.said.clear();
    store.SetPurchaseOutcome(LocalPurchaseOutcome::Confirm);
    // The purchase is already under way when the listener is forgotten, so an answer is due. The
    // steps show that it is dropped and not delivered to a listener that may be gone.
    listener.controller->InitiatePurchase(kSmall);
    store.Forget(&listener);
    Step(3);
    EXPECT_TRUE(listener.said.empty());
}

TEST_F(LocalStoreTest, AskedPlayersAnswerEachPurchaseThemselves) {
    LocalStore& store = Make();
    Listener listener;
    auto configuration = S::ConfigurationBuilder::Instance(S::StoreModule::GooglePlay);
    configuration.AddProduct(kSmall, S::ProductType::Consumable);
    store.Initialize(&listener, configuration);
    Step(2);
    ASSERT_NE(listener.controller, nullptr);
    // The dialog answers whenever the player chooses; the set outcome no longer decides.
    std::vector<std::string> asked;
    std::function<void(LocalPurchaseOutcome)> answer;
    store.SetAskPlayer([&](const Engine::Backend::CatalogRecord& item, const std::string& price,
                           std::function<void(LocalPurchaseOutcome)> reply) {
        asked.push_back(item.itemId + " " + price);
        answer = std::move(reply);
    });
    // If this outcome still counted, both rounds would end in PaymentDeclined, which neither
    // expects.
    store.SetPurchaseOutcome(LocalPurchaseOutcome::Fail);
    for (auto [choice, said] :
         {std::pair{LocalPurchaseOutcome::Confirm, "purchased:" + kSmall},
          std::pair{LocalPurchaseOutcome::Cancel, "failed:" + kSmall + ":UserCancelled"}}) {
        listener.said.clear();
        listener.controller->InitiatePurchase(kSmall);
        Step(5);
        EXPECT_TRUE(listener.said.empty()) << "answered before the player did";
        ASSERT_TRUE(answer);
        // With answer emptied before the call, the check above passes in the next round only if
        // the store has asked again, not because an old reply was left over.
        std::exchange(answer, nullptr)(choice);
        Step(2);
        EXPECT_EQ(listener.said, std::vector<std::string>{said});
    }
    EXPECT_EQ(asked, (std::vector<std::string>{kSmall + " 0.99 USD", kSmall + " 0.99 USD"}));
}

TEST_F(LocalStoreTest, AReceiptIsSignedOverItsPurchaseDataAndTheBackendHonoursOnlyThat) {
    LocalStore& store = Make();
    Calvora::Services::LocalBackendSettings backendSettings;
    backendSettings.dataFolder = data_.Path() / "backend";
    auto& backend = Calvora::Services::LocalBackend::Install(runtime(), backendSettings);
    backend.SetTitleId("trundlo-test");
    // The backend gets just the public half. Asking for it also makes the key, so MakeReceipt
    // below signs with the one the verifier already holds.
    backend.SetReceiptVerifier(Calvora::Services::MakeReceiptVerifier(store.PublicKeyPem()));
    bool loggedIn = false;
    backend.LoginWithCustomId(
        {.customId = "store-test", .createAccount = true},
        [&](const Engine::Backend::LoginResult&) { loggedIn = true; },
        [](const Engine::Backend::BackendError& e) { ADD_FAILURE() << e.report; });
    Step(2);
    ASSERT_TRUE(loggedIn);

    std::string transaction;
    const nlohmann::json outer = nlohmann::json::parse(store.MakeReceipt(kSmall, transaction));
    EXPECT_EQ(outer["Store"], "GooglePlay");
    EXPECT_EQ(outer["TransactionID"], transaction);
    const nlohmann::json payload = nlohmann::json::parse(outer["Payload"].get<std::string>());
    // Payload is JSON held in a string, and this field is a string again. It is kept as the exact
    // text because the signature covers these bytes, not the values they parse to.
    const std::string data = payload["json"];
    const std::string signature = payload["signature"];
    EXPECT_EQ(nlohmann::json::parse(data)["productId"], kSmall);

    auto other = Calvora::Services::ReceiptSigner::LoadOrCreate(data_.Path() / "other" / "key.pem");
    ASSERT_TRUE(other) << other.error();
    // One base64 character is swapped for another valid one, so the text still decodes and the
    // refusal has to come from the signature check. Choosing B when the character is already A
    // makes sure that it changes.
    std::string flipped = signature;
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    // The refused rows share their order with the accepted one and come first, so the grant also
    // shows that failed attempts do not use the order up. In the first row dump(1) adds line
    // breaks and indents: equal values, but other bytes than were signed.
    const struct {
        const char* name;
        std::string data, signature;
        bool granted;
    } cases[] = {
        {"re-serialised purchase data", nlohmann::json::parse(data).dump(1), signature, false},
        {"another key's signature", data, (*other)->Sign(data), false},
        {"altered signature", data, flipped, false},
        {"signature that is not base64", data, "not base64!", false},
        {"the purchase data as signed", data, signature, true},
        // Its redeemer asking again is answered with the first grant.
        {"the same order again", data, signature, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty when no answer comes, which must not pass for a refusal.
        std::optional<bool> granted;
        backend.ValidateStoreReceipt(
            {.currencyCode = "USD",
             .purchasePrice = 99,
             .receiptJson = c.data,
             .signature = c.signature,
             .catalogVersion = ""},
            [&](const Engine::Backend::ValidateStoreReceiptResult& r) {
                // Set ahead of the checks because a failing ASSERT_EQ leaves just this lambda, and
                // the test would then report a missing answer as well.
                granted = true;
                ASSERT_EQ(r.items.size(), 1u);
                EXPECT_EQ(r.items[0].itemId, kSmall);
            },
            [&](const Engine::Backend::BackendError&) { granted = false; });
        Step(2);
        ASSERT_TRUE(granted.has_value());
        EXPECT_EQ(*granted, c.granted);
    }
}

}  // namespace
