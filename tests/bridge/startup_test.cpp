// The startup chain and the wallet login at start, against the local wallet service and the
// embedded backend: first-time guest, stored guest, stored registered user, tokens dropped by
// setting, and a backend error that stops the chain.
#include <gtest/gtest.h>

#include <map>

#include "bridge/catalog_item_ui.h"
#include "support/bridge_fixture.h"
#include "wallet/zinnets.h"
#include "wallet/zinnets_session.h"

namespace BridgeTest {
namespace {

using Calvora::KeldBridge;

// Index of the first line equal to `line`, or -1.
int IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    const auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

class StartupTest : public BridgeFixture {};

TEST_F(StartupTest, AFirstTimePlayerIsSignedInAndLoggedInAsAGuest) {
    MakeBridge({.withMenu = true});
    ASSERT_TRUE(StartUpAndLogIn());
    const std::vector<std::string>& lines = recorder->lines;

    // The chain's three messages, in order, before the wallet login.
    const int started = IndexOf(lines, "message:Starting with Authentication");
    const int signedIn = IndexOf(lines, "message:[Vantaro] Successful sign in");
    const int catalog = IndexOf(lines, "message:Fetched Catalog Items");
    const int login = IndexOf(lines, "login:true,true");
    ASSERT_GE(started, 0);
    EXPECT_LT(started, signedIn);
    EXPECT_LT(signedIn, catalog);
    EXPECT_LT(catalog, login);

    // The startup login raises no Started status; the screen names the guest and shows the grant.
    EXPECT_EQ(recorder->With("status:"), std::vector<std::string>{"status:Success"});
    EXPECT_TRUE(recorder->Has("nav:OnGuestLogin"));
    EXPECT_FALSE(recorder->Has("nav:OnLogin"));
    EXPECT_TRUE(log.Contains("First time, unauthorized"));
    EXPECT_EQ(recorder->With("balance:"), (std::vector<std::string>{"balance:-1", "balance:500"}));
    EXPECT_TRUE(KeldBridge::IsGuest());
    ASSERT_NE(KeldBridge::CurrentUser(), nullptr);
    EXPECT_EQ(Menu()->usernameText->text, "Guest");
    EXPECT_EQ(Menu()->balanceText->text, "500");

    // Every catalog item has a shop row; the Zinnets-priced one is disabled until the balance
    // exceeds its price (500 > 300 here, so it is live once the balance came).
    ASSERT_EQ(Menu()->catalogItemsUI.size(), Bridge()->catalog.size());
    EXPECT_TRUE(Menu()->catalogItemsUI.at("removeads")->buyButton->interactable);
    EXPECT_EQ(Menu()->catalogItemsUI.at("removeads")->amountText->text, "Buy <sprite name=\"Zinnet\">300");
    EXPECT_FALSE(KeldBridge::IsInInventory("removeads"));
    EXPECT_FALSE(Bridge()->isStartupSequence);
    EXPECT_FALSE(Bridge()->vantaroId.empty());
    ASSERT_TRUE(KeldBridge::PlayerProfile().has_value());
    EXPECT_EQ(KeldBridge::PlayerProfile()->playerId, Bridge()->vantaroId);
}

TEST_F(StartupTest, ASecondStartFindsTheStoredGuest) {
    MakeBridge();
    ASSERT_TRUE(StartUpAndLogIn());
    const std::string firstUser = KeldBridge::CurrentUser()->userId;
    const std::string firstPlayer = Bridge()->vantaroId;

    RestartProcess();
    MakeBridge();
    ASSERT_TRUE(StartUpAndLogIn());
    EXPECT_TRUE(log.Contains("Guest login"));
    EXPECT_FALSE(log.Contains("First time, unauthorized"));
    EXPECT_EQ(recorder->With("login:"), std::vector<std::string>{"login:true,true"});
    EXPECT_EQ(recorder->With("status:"), std::vector<std::string>{"status:Success"});
    EXPECT_EQ(KeldBridge::CurrentUser()->userId, firstUser);
    // The same installation is the same backend player.
    EXPECT_EQ(Bridge()->vantaroId, firstPlayer);
}

TEST_F(StartupTest, AStoredRegisteredUserLogsInWithoutAStartedStatus) {
    StoreRegisteredUser();
    MakeBridge({.withMenu = true});
    ASSERT_TRUE(StartUpAndLogIn());
    EXPECT_TRUE(log.Contains("Previous logged in as user"));
    EXPECT_EQ(recorder->With("status:"), std::vector<std::string>{"status:Success"});
    EXPECT_EQ(recorder->With("login:"), std::vector<std::string>{"login:false,false"});
    EXPECT_TRUE(recorder->Has("nav:OnLogin"));
    EXPECT_FALSE(KeldBridge::IsGuest());
    EXPECT_EQ(Menu()->usernameText->text, KeldBridge::CurrentUser()->displayName);
    EXPECT_FALSE(Menu()->usernameText->text.empty());
}

TEST_F(StartupTest, DeauthorizeByDefaultDropsTheTokensAtEveryStart) {
    struct Case {
        const char* stored;
        std::function<void()> store;
    };
    const Case cases[] = {
        {"guest",
         [this] {
             // A guest made by an ordinary first start.
             MakeBridge();
             ASSERT_TRUE(StartUpAndLogIn());
             RestartProcess();
         }},
        {"registered user", [this] { StoreRegisteredUser(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        c.store();
        ASSERT_TRUE(ZinnetsSDK::ZinnetsSession().IsAuthorized());
        for (int start = 0; start < 2; ++start) {
            MakeBridge({.deauthorizeByDefault = true});
            // The chain runs through the inventory answer (the second catalog event).
            ASSERT_TRUE(StepUntil([&] { return recorder->With("catalog:").size() >= 2; }));
            StepFrames(30);
            EXPECT_FALSE(ZinnetsSDK::ZinnetsSession().IsAuthorized());
            EXPECT_TRUE(recorder->With("login:").empty());
            EXPECT_TRUE(recorder->With("status:").empty());
            RestartProcess();
        }
    }
}

TEST_F(StartupTest, ABackendErrorStopsTheChainWithItsMessage) {
    struct Case {
        const char* name;
        std::function<void(BridgeSettings&)> setUp;
        int messagesBeforeError;  // of the chain's own messages
    };
    const Case cases[] = {
        // No title id: the sign-in itself is refused.
        {"sign-in", [](BridgeSettings& s) { s.titleId = ""; }, 1},
        // No readable catalog: the chain stops at the catalog step.
        {"catalog",
         [this](BridgeSettings&) {
             Calvora::Services::LocalBackendSettings broken;
             broken.dataFolder = data_.Path() / "data";
             broken.catalogFile = data_.Path() / "missing.json";
             Calvora::Services::LocalBackend::Install(runtime(), broken);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartProcess();
        BridgeSettings settings;
        c.setUp(settings);
        MakeBridge(settings);
        ASSERT_TRUE(StepUntil([&] { return !recorder->With("error:").empty(); }));
        StepFrames(60);
        const std::vector<std::string> errors = recorder->With("error:");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("error:[Vantaro]: ", 0), 0u) << errors[0];
        EXPECT_GT(errors[0].size(), std::string("error:[Vantaro]: ").size());
        EXPECT_EQ(static_cast<int>(recorder->With("message:").size()), c.messagesBeforeError);
        EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, errors[0].substr(6)));
        // No wallet login follows.
        EXPECT_TRUE(recorder->With("login:").empty());
        EXPECT_TRUE(recorder->With("status:").empty());
        EXPECT_EQ(ZinnetsSDK::Zinnets::Instance->session, nullptr);
        EXPECT_TRUE(Bridge()->isStartupSequence);
    }
}

TEST_F(StartupTest, ADevelopmentRunSignsInUnderTheFixedCustomId) {
    struct Case {
        bool editor;
        bool samePlayer;  // for two installations (device ids)
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.editor ? "development run" : "device run");
        std::vector<std::string> players;
        for (int installation = 0; installation < 2; ++installation) {
            RestartProcess(c.editor);
            // A new installation: a new device id.
            Engine::PlayerPrefs::DeleteKey("DeviceUniqueIdentifier");
            MakeBridge();
            ASSERT_TRUE(StepUntil([&] { return recorder->Has("message:[Vantaro] Successful sign in"); }));
            players.push_back(Bridge()->vantaroId);
        }
        EXPECT_FALSE(players[0].empty());
        EXPECT_EQ(players[0] == players[1], c.samePlayer);
    }
}

TEST_F(StartupTest, TheAwardTableIsFormedFromTheNamespaceAndThePacks) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::int32_t> prices;
        std::map<std::string, std::int32_t> expected;
    };
    const Case cases[] = {
        {{}, {}, {}},
        {{"smallzinnets", "largezinnets"},
         {100, 1200},
         {{"com.calvora.trundlo.smallzinnets", 100}, {"com.calvora.trundlo.largezinnets", 1200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.names.size()) + " packs");
        RestartProcess();
        KeldBridge& bridge = MakeBridge();
        bridge.itemNames = c.names;
        bridge.itemPrices = c.prices;
        // Either way the chain runs to the wallet login.
        ASSERT_TRUE(StartUpAndLogIn());
        EXPECT_EQ(bridge.awardAmounts, c.expected);
    }
}

TEST_F(StartupTest, ASecondBridgeDestroysItself) {
    KeldBridge& first = MakeBridge();
    Engine::CreateObject("KeldBridge")->AddComponent<KeldBridge>();
    const std::size_t withBoth = runtime().ObjectCount();
    StepFrames(2);
    EXPECT_EQ(KeldBridge::_instance, &first);
    EXPECT_EQ(runtime().ObjectCount(), withBoth - 1);
}

}  // namespace
}  // namespace BridgeTest
