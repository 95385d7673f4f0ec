// The main menu against the bridge and the local services: the login buttons after start-up,
// logout, the balance refresh, the shop rows and a purchase in Zinnets, and the wallet site.
#include <gtest/gtest.h>

#include "bridge/catalog_item_ui.h"
#include "platform/popups.h"
#include "platform/store.h"
#include "runtime/webview/scripted_web_view.h"
#include "support/bridge_fixture.h"
#include "wallet/zinnets.h"
#include "wallet/zinnets_session.h"

namespace BridgeTest {
namespace {

using Calvora::KeldBridge;

class MenuTest : public BridgeFixture {
protected:
    Calvora::CatalogItemUI& Row(const std::string& itemId) { return *Menu()->catalogItemsUI.at(itemId); }
    // The active button showing `label` (a popup's, as the player sees it).
    Engine::UI::Button* ButtonLabelled(const std::string& label) {
        for (Engine::GameObject* root : runtime().RootObjects()) {
            std::vector<Engine::UI::Button*> found;
            root->GetComponentsInChildren(found);
            for (Engine::UI::Button* b : found)
                if (const Engine::UI::Text* text = Engine::UI::FindText(b->gameObject());
                    text && text->text == label)
                    return b;
        }
        return nullptr;
    }
};

TEST_F(MenuTest, AGuestSeesOnlyTheWalletLoginAndAGuestLoginAgainIsNotFirstTime) {
    MakeBridge({.withMenu = true});
    ASSERT_TRUE(StartUpAndLogIn());
    const std::string user = KeldBridge::CurrentUser()->userId;
    EXPECT_FALSE(Menu()->guestLoginButton->gameObject().ActiveSelf()) << "already a guest";
    EXPECT_TRUE(Menu()->loginButton->gameObject().ActiveInHierarchy());
    recorder->lines.clear();

    KeldBridge::ZinnetsLogin(true);
    ASSERT_TRUE(StepUntil([&] { return !recorder->With("login:").empty(); }));
    EXPECT_EQ(recorder->With("status:"), (std::vector<std::string>{"status:Started", "status:Success"}));
    EXPECT_EQ(recorder->With("login:"), std::vector<std::string>{"login:false,true"});
    EXPECT_TRUE(recorder->Has("nav:OnLogin"));
    EXPECT_FALSE(recorder->Has("nav:OnGuestLogin"));
    EXPECT_EQ(Menu()->usernameText->text, "Guest");
    EXPECT_EQ(KeldBridge::CurrentUser()->userId, user);
}

TEST_F(MenuTest, AGuestsLogoutAsksFirstAndKeepsTheLastLoginsFlags) {
    MakeBridge({.withMenu = true});
    ASSERT_TRUE(StartUpAndLogIn());
    ASSERT_TRUE(Menu()->logoutButton->gameObject().ActiveInHierarchy());

    ASSERT_TRUE(Menu()->logoutButton->Click());
    EXPECT_EQ(Engine::Popups::VisibleCount("YesAndNo"), 1);
    StepFrames(30);
    EXPECT_TRUE(ZinnetsSDK::ZinnetsSession().IsAuthorized()) << "nothing happens before the answer";
    recorder->lines.clear();
    // "Logout" is the popup's first button.
    Engine::UI::Button* logout = ButtonLabelled("Logout");
    ASSERT_NE(logout, nullptr);
    ASSERT_TRUE(logout->Click());
    StepFrames(30);
    EXPECT_TRUE(recorder->Has("nav:OnLogout"));
    EXPECT_FALSE(ZinnetsSDK::ZinnetsSession().IsAuthorized());
    EXPECT_EQ(Engine::Popups::VisibleCount("YesAndNo"), 0);
    // The bridge keeps what the last login gave it.
    EXPECT_TRUE(KeldBridge::IsGuest());
    EXPECT_NE(KeldBridge::CurrentUser(), nullptr);
    EXPECT_EQ(KeldBridge::Balance(), 500);
    EXPECT_FALSE(Menu()->logoutButton->gameObject().ActiveInHierarchy());
    EXPECT_TRUE(Menu()->guestLoginButton->gameObject().ActiveInHierarchy());
}

TEST_F(MenuTest, ABalanceRefreshAlwaysMarksItsStartAndAFailureKeepsTheOldValue) {
    MakeBridge({.withMenu = true});
    ASSERT_TRUE(StartUpAndLogIn());
    ASSERT_EQ(Menu()->balanceText->text, "500");

    // The wallet goes away: the refresh is marked, then only logged.
    services.Stop();
    recorder->lines.clear();
    KeldBridge::RefreshUserBalance();
    EXPECT_EQ(recorder->With("balance:"), std::vector<std::string>{"balance:-1"});
    EXPECT_EQ(Menu()->balanceText->text, "Refreshing...");
    ASSERT_TRUE(
        StepUntil([&] { return log.Contains(Engine::LogLevel::Error, "Zinnets Account Balance: "); }));
    StepFrames(10);
    EXPECT_EQ(recorder->With("balance:"), std::vector<std::string>{"balance:-1"});
    EXPECT_EQ(KeldBridge::Balance(), 500);
    EXPECT_EQ(Menu()->balanceText->text, "Refreshing...");
}

TEST_F(MenuTest, ShopRowsFollowBalanceAndInventoryAndAZinnetsPurchaseGrantsTheItem) {
    MakeBridge({.withMenu = true});
    // Before any answer nothing is owned.
    EXPECT_FALSE(KeldBridge::IsInInventory("removeads"));
    ASSERT_TRUE(StartUpAndLogIn());

    struct Expect {
        const char* itemId;
        const char* amount;
        bool live;
    };
    // Packs are priced in real money (live); the Zinnets item needs more than its 300.
    // Real-money prices are the store's, in its currency.
    const Expect rows[] = {{"com.calvora.trundlo.smallzinnets", "Buy $0.99", true},
                           {"com.calvora.trundlo.largezinnets", "Buy $9.99", true},
                           {"removeads", "Buy <sprite name=\"Zinnet\">300", true}};
    for (const Expect& e : rows) {
        SCOPED_TRACE(e.itemId);
        EXPECT_EQ(Row(e.itemId).amountText->text, e.amount);
        EXPECT_EQ(Row(e.itemId).buyButton->interactable, e.live);
        EXPECT_EQ(Row(e.itemId).gameObject().Name(), std::string("Item - ") + e.itemId);
        EXPECT_EQ(Row(e.itemId).itemImage->sprite, std::string("Items/") + e.itemId);
    }
    EXPECT_EQ(Row("com.calvora.trundlo.smallzinnets").contentText->text, "100 <sprite name=\"Zinnet\">");
    EXPECT_EQ(Row("removeads").contentText->text, "No more banner or interstitial ads.");

    // A guest is warned first; only "Buy" buys.
    recorder->lines.clear();
    ASSERT_TRUE(Row("removeads").buyButton->Click());
    EXPECT_EQ(Engine::Popups::VisibleCount("YesAndNo"), 1);
    EXPECT_TRUE(recorder->With("purchase:").empty());
    Engine::UI::Button* buy = ButtonLabelled("Buy");
    ASSERT_NE(buy, nullptr);
    ASSERT_TRUE(buy->Click());
    ASSERT_TRUE(
        StepUntil([&] { return recorder->Has("purchase:Success") || recorder->Has("purchase:Fail"); }));
    ASSERT_TRUE(StepUntil([&] { return KeldBridge::IsInInventory("removeads"); }));
    StepFrames(10);
    EXPECT_EQ(recorder->With("purchase:"), (std::vector<std::string>{"purchase:Begin", "purchase:Success"}));
    // Paid in Zinnets, refreshed, and the owned item's row is disabled.
    EXPECT_TRUE(recorder->Has("balance:-1"));
    EXPECT_EQ(KeldBridge::Balance(), 200);
    EXPECT_FALSE(Row("removeads").buyButton->interactable);
    EXPECT_EQ(Row("removeads").amountText->text, "Owned");

    // A second buy of the owned item is refused before the price is even looked at.
    recorder->lines.clear();
    KeldBridge::BuyItem(Row("removeads").item, Calvora::CurrencyType::ZN);
    StepFrames(10);
    EXPECT_TRUE(recorder->With("purchase:").empty());
    EXPECT_TRUE(recorder->Has("error:Remove Ads is owned already"));
    EXPECT_EQ(WalletBalance(), 200);
}

TEST_F(MenuTest, ARealMoneyPackWithoutAStoreStopsAtBegin) {
    // This run has no store client.
    Engine::Store::SetDefaultClient(nullptr);
    MakeBridge({.withMenu = true});
    ASSERT_TRUE(StartUpAndLogIn());
    EXPECT_FALSE(Bridge()->IsInitialized());
    // With no store to ask, the price is the catalog's.
    EXPECT_EQ(Row("com.calvora.trundlo.smallzinnets").amountText->text, "Buy <sprite name=\"Dollar\">0.99");
    recorder->lines.clear();
    KeldBridge::BuyItem(Row("com.calvora.trundlo.smallzinnets").item,
                        Row("com.calvora.trundlo.smallzinnets").currencyType);
    StepFrames(30);
    EXPECT_EQ(recorder->With("purchase:"), std::vector<std::string>{"purchase:Begin"});
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "IAP Service is not initialized!"));
    EXPECT_EQ(KeldBridge::Balance(), 500);
    // The purchase popup stays open at "Begin".
    EXPECT_TRUE(Menu()->purchasePopup.IsVisible());
    EXPECT_EQ(Menu()->purchasePopup.Label(1)->text, "Begin");
}

TEST_F(MenuTest, TheWalletButtonOpensTheConfiguredSite) {
    MakeBridge({.withMenu = true});
    ASSERT_TRUE(Menu()->keldLinkButton->Click());
    ASSERT_EQ(browserOpened.size(), 1u);
    EXPECT_EQ(browserOpened[0], ZinnetsSDK::Zinnets::ZINNETS_URL());
    EXPECT_EQ(browserOpened[0].rfind("http://127.0.0.1:", 0), 0u);
}

TEST_F(MenuTest, WithNoSystemBrowserTheWalletSiteOpensInTheGameOrSaysWhyNot) {
    MakeBridge({.withMenu = true});
    Engine::Web::SetBrowserOpener([](const std::string&) { return false; });
    {
        Engine::Web::ScriptedWebViews views;
        ASSERT_TRUE(Menu()->keldLinkButton->Click());
        ASSERT_EQ(views.Count(), 1u);
        EXPECT_EQ(views.At(0).loads, std::vector<std::string>{ZinnetsSDK::Zinnets::ZINNETS_URL()});
        EXPECT_EQ(Engine::Popups::VisibleCount("Notification"), 0);
        views.UserCloses(0);
        StepFrames(2);
    }
    // Nothing can show it: the player is told.
    ASSERT_TRUE(Menu()->keldLinkButton->Click());
    EXPECT_EQ(Engine::Popups::VisibleCount("Notification"), 1);
    bool told = false;
    for (Engine::GameObject* root : runtime().RootObjects()) {
        std::vector<Engine::UI::Text*> texts;
        root->GetComponentsInChildren(texts);
        for (const Engine::UI::Text* text : texts) told |= text->text == "The wallet site cannot be opened";
    }
    EXPECT_TRUE(told);
}

TEST_F(MenuTest, AConsumablePackInTheInventoryCanStillBeBought) {
    MakeBridge({.withMenu = true});
    ASSERT_TRUE(StartUpAndLogIn());
    Calvora::CatalogItemUI& pack = Row("com.calvora.trundlo.smallzinnets");
    // The stored inventory still lists a pack that was bought and credited.
    Engine::Backend::InventoryRecord bought;
    bought.itemId = "com.calvora.trundlo.smallzinnets";
    bought.remainingUses = 1;
    Bridge()->inventory = std::vector<Engine::Backend::InventoryRecord>{bought};
    pack.RefreshItem();
    EXPECT_TRUE(pack.isInInventory);
    EXPECT_TRUE(pack.buyButton->interactable);
    EXPECT_EQ(pack.amountText->text, "Buy $0.99");
}

TEST_F(MenuTest, PlayLoadsTheGameAndTheMenuHidesWhileItRuns) {
    MakeBridge({.withMenu = true});
    ASSERT_TRUE(StartUpAndLogIn());
    ASSERT_TRUE(Engine::Navigation::IsScreenShown("MainMenu"));
    ASSERT_TRUE(Menu()->playButton->Click());
    ASSERT_TRUE(StepUntil([&] { return Engine::SceneManager::ActiveSceneName() == "Game"; }, 10));
    runtime().Step();
    EXPECT_TRUE(recorder->Has("nav:StartGame"));
    EXPECT_FALSE(Engine::Navigation::IsScreenShown("MainMenu"));
    // The bridge and its screen outlive the load and still listen.
    ASSERT_NE(Bridge(), nullptr);
    EXPECT_TRUE(Menu()->IsActiveAndEnabled());
}

}  // namespace
}  // namespace BridgeTest
