// The store purchasing manager in a small store test scene on a live engine, against the local
// store selling its four products.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ads_store/iap_manager.h"
#include "platform/log.h"
#include "platform/store.h"
#include "services/store/local_store.h"
#include "support/engine_fixture.h"

namespace {

using Calvora::Services::LocalPurchaseOutcome;
using Calvora::Services::LocalStore;
using Calvora::Trundlo::IAPManager;

// Each test gets a fresh local store with its own small catalog, installed before any manager
// exists. Nothing is answered until Step runs frames, so a test decides whether the store is ready
// when a buy is made.
class IAPManagerTest : public TestSupport::EngineTest {
protected:
    IAPManagerTest() {
        const auto catalog = data_.Path() / "iap_catalog.json";
        // The three packs have a price in RM, while removeads has one in ZN alone. That difference
        // is what makes the RemoveAds row of the buy test end in a refusal.
        std::ofstream(catalog) << R"({"catalogVersion": "iap", "items": [
            {"itemId": "smallzinnets", "itemClass": "ZinnetPack", "displayName": "Small", "description": "",
             "virtualCurrencyPrices": {"RM": 99}, "usageCount": 1, "customData": {}},
            {"itemId": "mediumzinnets", "itemClass": "ZinnetPack", "displayName": "Medium", "description": "",
             "virtualCurrencyPrices": {"RM": 499}, "usageCount": 1, "customData": {}},
            {"itemId": "largezinnets", "itemClass": "ZinnetPack", "displayName": "Large", "description": "",
             "virtualCurrencyPrices": {"RM": 999}, "usageCount": 1, "customData": {}},
            {"itemId": "removeads", "itemClass": "Upgrade", "displayName": "Remove Ads", "description": "",
             "virtualCurrencyPrices": {"ZN": 300}, "customData": {}}]})";
        Calvora::Services::LocalStoreSettings settings;
        settings.dataFolder = data_.Path() / "store";
        settings.catalogFile = catalog;
        // Install returns a reference and the fixture keeps just its address; tests reach the
        // store through Store() to choose outcomes and count answers.
        store_ = &LocalStore::Install(runtime(), settings);
    }
    // The store test scene: one object with the manager.
    IAPManager* MakeManager() { return Engine::CreateObject("IAPManager")->AddComponent<IAPManager>(); }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) runtime().Step();
    }
    LocalStore& Store() { return *store_; }
    Engine::LogCapture log;

private:
    LocalStore* store_ = nullptr;
};

TEST_F(IAPManagerTest, ABuyBeforeTheStoreAnsweredStartsNothing) {
    IAPManager* manager = MakeManager();
    EXPECT_EQ(IAPManager::_instance(), manager);
    // No frame has run since the manager was made, so the store has not answered yet. The refusal
    // must be logged at once and leave no answer waiting.
    manager->BuySmallZinnets();
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Info, "BuyProductID FAIL. Not initialized."));
    EXPECT_EQ(Store().PendingAnswers(), 0u);
}

TEST_F(IAPManagerTest, EachBuyOperationPurchasesItsProductOrSaysWhyNot) {
    IAPManager* manager = MakeManager();
    Step(3);
    ASSERT_TRUE(log.Contains(Engine::LogLevel::Info, "OnInitialized: PASS"));
    // Pointers to member functions let one loop press every buy operation. An empty started text
    // means the purchase must be refused, and outcome is then the refusal message.
    const struct {
        void (IAPManager::*buy)();
        std::string started;  // empty: not started
        std::string outcome;
    } cases[] = {
        {&IAPManager::BuySmallZinnets, "Purchasing product asychronously: 'smallzinnets'",
         "ProcessPurchase: PASS. Product: 'smallzinnets'"},
        {&IAPManager::BuyMediumZinnets, "Purchasing product asychronously: 'mediumzinnets'",
         "ProcessPurchase: PASS. Product: 'mediumzinnets'"},
        {&IAPManager::BuyLargeZinnets, "Purchasing product asychronously: 'largezinnets'",
         "ProcessPurchase: PASS. Product: 'largezinnets'"},
        // Sold for Zinnets only, so this store does not offer it.
        {&IAPManager::RemoveAds, "",
         "BuyProductID: FAIL. Not purchasing product, either is not found or is not available for purchase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        // Cleared for each row, so a line logged by the previous purchase cannot satisfy this one.
        log.Clear();
        (manager->*c.buy)();
        if (!c.started.empty()) {
            EXPECT_TRUE(log.Contains(Engine::LogLevel::Info, c.started));
        }
        // The outcome of a started purchase arrives in a later frame, whereas the started line was
        // checked before any frame ran.
        Step(2);
        EXPECT_TRUE(log.Contains(Engine::LogLevel::Info, c.outcome));
    }
}

TEST_F(IAPManagerTest, FailedPurchasesAndUnknownProductsAreLogged) {
    IAPManager* manager = MakeManager();
    Step(3);
    // Both rows buy the same product and differ in how the store ends the purchase, so the logged
    // reason has to come from the store's answer.
    const struct {
        LocalPurchaseOutcome outcome;
        const char* logged;
    } cases[] = {
        {LocalPurchaseOutcome::Cancel,
         "OnPurchaseFailed: FAIL. Product: 'mediumzinnets', PurchaseFailureReason: UserCancelled"},
        {LocalPurchaseOutcome::Fail,
         "OnPurchaseFailed: FAIL. Product: 'mediumzinnets', PurchaseFailureReason: PaymentDeclined"},
    };
    for (const auto& c : cases) {
        Store().SetPurchaseOutcome(c.outcome);
        manager->BuyMediumZinnets();
        Step(2);
        EXPECT_TRUE(log.Contains(Engine::LogLevel::Info, c.logged)) << c.logged;
    }
    // Made by hand because this store does not sell it. Its id differs from smallzinnets in case
    // alone, so it shows that ids are matched exactly.
    Engine::Store::Product other;
    other.definition = {"SmallZinnets", "SmallZinnets", Engine::Store::ProductType::Consumable};
    // Even an unrecognised product is answered with Complete, and the log line is what tells the
    // two results apart.
    EXPECT_EQ(manager->ProcessPurchase({&other}), Engine::Store::PurchaseProcessingResult::Complete);
    EXPECT_TRUE(
        log.Contains(Engine::LogLevel::Info, "ProcessPurchase: FAIL. Unrecognized product: 'SmallZinnets'"));
}

TEST_F(IAPManagerTest, ALaterManagerFindsTheStoreInitialised) {
    MakeManager();
    Step(3);
    IAPManager* second = MakeManager();
    Step(3);
    // The newest manager takes over the instance, though the first one still exists.
    EXPECT_EQ(IAPManager::_instance(), second);
    std::size_t initialised = 0;
    // The comparison adds 1 for a matching line and 0 otherwise, giving a count. It must be 1: the
    // second manager finds the store ready and logs no second initialisation, yet can still buy.
    for (const auto& line : log.Lines()) initialised += line.text == "OnInitialized: PASS";
    EXPECT_EQ(initialised, 1u);
    second->BuyLargeZinnets();
    Step(2);
    EXPECT_TRUE(log.Contains("ProcessPurchase: PASS. Product: 'largezinnets'"));
}

}  // namespace
