// The catalog, inventories, purchases, consumption and store receipts.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/log.h"
#include "services/backend/backend_fixture.h"

namespace BackendTesting {
namespace {

// Runs item requests against the local backend and compares each answer with the catalog it was
// started on. Every test signs in before its first request, because an inventory belongs to the
// player of the current session. Requests go through Ask one at a time, so each step sees the
// state the one before it left. What a request reports is then checked against a fresh read of the
// inventory, which also shows that a refused request changed nothing. A process restart ends the
// session, so tests that restart sign in again before asking.
class LocalBackendItems : public BackendTest {
protected:
    std::vector<B::InventoryRecord> Inventory() {
        auto answer = Ask(&B::Client::GetUserInventory, B::GetUserInventoryRequest{});
        // GoogleTest evaluates the streamed report only when the check fails, so the error, which
        // is empty on success, is not read then.
        EXPECT_TRUE(answer.Ok()) << answer.error->report;
        // EXPECT does not stop the helper, so a failed request gives an empty list instead of
        // reading an empty result. The test is already marked as failed by then.
        return answer.Ok() ? answer.Value().inventory : std::vector<B::InventoryRecord>{};
    }
    // A free grant, the way the game hands out an item paid for in Zinnets.
    B::InventoryRecord Grant(const std::string& itemId) {
        // Works only while the catalog in force has version "test" and lists the item at 0 under
        // "DM". The item "pack" has no such price and cannot be granted this way.
        auto answer = Ask(&B::Client::PurchaseItem, B::PurchaseItemRequest{"test", itemId, 0, "DM"});
        EXPECT_TRUE(answer.Ok()) << answer.error->report;
        // ASSERT macros return without a value and cannot be used in a function that returns a
        // record, so the failure is added by hand and an empty record goes back to the caller.
        if (!answer.Ok() || answer.Value().items.size() != 1) {
            ADD_FAILURE() << "no single item granted";
            return {};
        }
        return answer.Value().items[0];
    }
};

// Pins the contents of the shipped catalog. Items are compared by position, so adding, removing or
// reordering one in the asset file means changing the expected list too.
TEST_F(LocalBackendItems, TheGameCatalogSellsPacksForRealMoneyAndRemoveAdsForZinnets) {
    Calvora::Services::LocalBackendSettings settings;  // the asset catalog
    StartBackend(settings);
    SignIn("player");
    auto answer = Ask(&B::Client::GetCatalogItems, B::GetCatalogItemsRequest{});
    ASSERT_TRUE(answer.Ok()) << answer.error->report;

    struct Expected {
        std::string itemId;
        std::string currency;
        std::uint32_t price;
        bool grantable;
        // No value means the item has no use count and is durable, as "removeads" is; the packs
        // have one use each.
        std::optional<std::int32_t> uses;
        int zinnets;  // the award in the custom data; 0 for none
    };
    const std::vector<Expected> expected = {
        {"com.calvora.trundlo.smallzinnets", "RM", 99, false, 1, 100},
        {"com.calvora.trundlo.mediumzinnets", "RM", 499, false, 1, 550},
        {"com.calvora.trundlo.largezinnets", "RM", 999, false, 1, 1200},
        {"removeads", "ZN", 300, true, std::nullopt, 0},
    };
    const auto& catalog = answer.Value().catalog;
    // Has to be an ASSERT: the loop indexes the catalog by the expected list's positions, and a
    // shorter catalog would be read past its end.
    ASSERT_EQ(catalog.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& item = catalog[i];
        const auto& want = expected[i];
        SCOPED_TRACE(want.itemId);
        EXPECT_EQ(item.itemId, want.itemId);
        EXPECT_EQ(item.catalogVersion, "main");
        EXPECT_FALSE(item.displayName.empty());
        EXPECT_FALSE(item.description.empty());
        EXPECT_FALSE(item.itemClass.empty());
        // Stops the test before the lookup below, since at() throws when the currency is not
        // listed.
        ASSERT_TRUE(item.virtualCurrencyPrices.count(want.currency));
        EXPECT_EQ(item.virtualCurrencyPrices.at(want.currency), want.price);
        // A pack must never be free to grant: it would credit Zinnets for nothing.
        EXPECT_EQ(item.virtualCurrencyPrices.count("DM") == 1, want.grantable);
        if (want.grantable) {
            EXPECT_EQ(item.virtualCurrencyPrices.at("DM"), 0u);
        }
        EXPECT_EQ(item.usageCount, want.uses);
        // Custom data is JSON kept as text and may be empty. Empty text does not parse, so it is
        // read as an empty object, and value() then gives 0, the number expected for "removeads".
        const auto data = nlohmann::json::parse(item.customData.empty() ? "{}" : item.customData);
        EXPECT_EQ(data.value("zinnets", 0), want.zinnets);
    }
}

TEST_F(LocalBackendItems, CatalogFromTheFileAndItsVersion) {
    SignIn("player");
    auto all = Ask(&B::Client::GetCatalogItems, B::GetCatalogItemsRequest{});
    ASSERT_TRUE(all.Ok());
    ASSERT_EQ(all.Value().catalog.size(), 3u);
    const auto& pack = all.Value().catalog[0];
    // Compares the whole record, so each field read from the file is covered at once. This pack
    // costs 99 under "RM", has one use and has no "DM" price, which the purchase and receipt tests
    // below rely on.
    EXPECT_EQ(pack,
              (B::CatalogRecord{
                  "pack", "ZinnetPack", "test", "Pack", "a pack", {{"RM", 99}}, 1, R"({"zinnets":100})"}));
    EXPECT_EQ(all.Value().catalog[2].usageCount, std::nullopt);

    // The request above named no version and got the catalog in force. Naming that version gives
    // the same items, while a version that is not loaded is refused instead of falling back to it.
    auto named = Ask(&B::Client::GetCatalogItems, B::GetCatalogItemsRequest{"test"});
    ASSERT_TRUE(named.Ok());
    EXPECT_EQ(named.Value().catalog, all.Value().catalog);
    ExpectError(Ask(&B::Client::GetCatalogItems, B::GetCatalogItemsRequest{"other"}),
                B::ErrorCode::CatalogVersionNotFound, "GetCatalogItems");
}

// A faulty file does not keep the backend from starting. It runs without a catalog, and the same
// reason has to appear in the log and in the error of a catalog request.
TEST_F(LocalBackendItems, AFaultyCatalogFileSellsNothingAndSaysWhy) {
    struct Case {
        const char* name;
        std::string json;
        // A fragment of the message, not all of it. Positions in it count from 0, so the second of
        // two items with the same id is reported as items[1].
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"missing", "", "absent.json: expected a file, found nothing"},
        {"not json", "{", "bad.json: expected a JSON object, found text that is not JSON"},
        {"no version", R"({"items": []})", "bad.json: catalogVersion: expected a non-empty string"},
        {"no items", R"({"catalogVersion": "v"})", "items: expected a list of items, found nothing"},
        {"no id", R"({"catalogVersion": "v", "items": [{"displayName": "X"}]})", "items[0].itemId: expected"},
        {"twice", R"({"catalogVersion": "v", "items": [{"itemId": "a", "displayName": "A"},
                     {"itemId": "a", "displayName": "B"}]})",
         "items[1].itemId: expected an item id not listed before"},
        {"negative price", R"({"catalogVersion": "v", "items": [{"itemId": "a", "displayName": "A",
                              "virtualCurrencyPrices": {"ZN": -1}}]})",
         "items[0].virtualCurrencyPrices.ZN: expected a whole number from 0"},
        {"bad code", R"({"catalogVersion": "v", "items": [{"itemId": "a", "displayName": "A",
                        "virtualCurrencyPrices": {"zn": 1}}]})",
         "items[0].virtualCurrencyPrices.zn: expected a price under a two-letter currency code"},
        {"no uses",
         R"({"catalogVersion": "v", "items": [{"itemId": "a", "displayName": "A", "usageCount": 0}]})",
         "items[0].usageCount: expected a whole number from 1, found 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Opened before the backend starts, because the catalog error is logged during the start.
        Engine::LogCapture log;
        Calvora::Services::LocalBackendSettings settings;
        // Empty text marks the case of a missing file: the path names a file that is never
        // written. Each other case overwrites the same bad.json.
        settings.catalogFile =
            c.json.empty() ? data_.Path() / "absent.json" : WriteCatalog("bad.json", c.json);
        StartBackend(settings);
        EXPECT_FALSE(backend().CatalogLoaded());
        EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, c.reason));
        SignIn("player");
        auto answer = Ask(&B::Client::GetCatalogItems, B::GetCatalogItemsRequest{});
        ExpectError(answer, B::ErrorCode::CatalogUnavailable, "GetCatalogItems");
        if (answer.error) {
            EXPECT_NE(answer.error->report.find(c.reason), std::string::npos) << answer.error->report;
        }
        // Several of the faulty files do list an item "a", yet buying it fails for the catalog as
        // a whole: no part of a faulty file is put on sale.
        ExpectError(Ask(&B::Client::PurchaseItem, B::PurchaseItemRequest{"", "a", 0, "DM"}),
                    B::ErrorCode::CatalogUnavailable, "PurchaseItem");
    }
}

TEST_F(LocalBackendItems, AGrantLandsInTheInventoryAsANewInstanceEachTime) {
    SignIn("player");
    EXPECT_TRUE(Inventory().empty());
    // Moves the clock 500 seconds past the fixture's starting time, so the purchase date checked
    // below can only come from the time of the grant, not from the start of the backend.
    now_ = 1'700'000'500;
    const auto first = Grant("removeads");
    EXPECT_EQ(first.itemId, "removeads");
    EXPECT_FALSE(first.itemInstanceId.empty());
    EXPECT_EQ(first.displayName, "Remove Ads");
    EXPECT_EQ(first.itemClass, "Upgrade");
    EXPECT_EQ(first.catalogVersion, "test");
    EXPECT_EQ(first.remainingUses, std::nullopt) << "durable";
    EXPECT_EQ(first.unitCurrency, "DM");
    EXPECT_EQ(first.unitPrice, 0u);
    EXPECT_EQ(first.purchaseDate, 1'700'000'500);
    const auto second = Grant("triple");
    EXPECT_EQ(second.remainingUses, 3);
    const auto third = Grant("triple");  // consumables never stack: one record per grant
    EXPECT_NE(third.itemInstanceId, second.itemInstanceId);

    // Equality of the lists also fixes their order: records come back in the order they were
    // granted, with the same values the grants answered.
    EXPECT_EQ(Inventory(), (std::vector<B::InventoryRecord>{first, second, third}));

    // The same three records after a restart show that they were read from the data folder and not
    // from memory. A different player on that folder then sees none of them.
    RestartProcess();
    SignIn("player");
    EXPECT_EQ(Inventory(), (std::vector<B::InventoryRecord>{first, second, third}));
    SignIn("someone else");
    EXPECT_TRUE(Inventory().empty());
}

TEST_F(LocalBackendItems, PurchasesMustMatchTheCatalogAndBePaidFor) {
    const std::string player = SignIn("player");
    struct Case {
        const char* name;
        B::PurchaseItemRequest request;
        B::ErrorCode code;
    };
    // Each request gives catalog version, item id, price and currency, and an empty version
    // accepts the catalog in force. A price in "RM" is refused even when it is right, at 99, since
    // such items are sold through store receipts. The player has no Zinnets yet, so 299 answered
    // with WrongPrice shows that a wrong price is reported ahead of missing funds.
    const std::vector<Case> refused = {
        {"unknown item", {"", "nothing", 0, "DM"}, B::ErrorCode::ItemNotFound},
        {"pack for free", {"", "pack", 0, "DM"}, B::ErrorCode::ItemNotForSale},
        {"real money", {"", "pack", 99, "RM"}, B::ErrorCode::ItemNotForSale},
        {"no currency", {"", "removeads", 0, ""}, B::ErrorCode::ItemNotForSale},
        {"wrong grant price", {"", "removeads", 5, "DM"}, B::ErrorCode::WrongPrice},
        {"cheaper", {"", "removeads", 299, "ZN"}, B::ErrorCode::WrongPrice},
        {"no funds", {"", "removeads", 300, "ZN"}, B::ErrorCode::InsufficientFunds},
        {"other version", {"old", "removeads", 0, "DM"}, B::ErrorCode::CatalogVersionNotFound},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        ExpectError(Ask(&B::Client::PurchaseItem, c.request), c.code, "PurchaseItem");
    }
    EXPECT_TRUE(Inventory().empty()) << "a refused purchase grants nothing";

    // Credits the player directly on the backend, which returns the new balance at once, without
    // stepping frames. Of the 500, the purchase takes 300 and leaves 200, too little for the
    // second purchase below.
    ASSERT_EQ(backend().AddVirtualCurrency(player, "ZN", 500).value(), 500);
    auto bought = Ask(&B::Client::PurchaseItem, B::PurchaseItemRequest{"", "removeads", 300, "ZN"});
    ASSERT_TRUE(bought.Ok()) << bought.error->report;
    EXPECT_EQ(bought.Value().items.at(0).unitCurrency, "ZN");
    EXPECT_EQ(bought.Value().items.at(0).unitPrice, 300u);
    auto inventory = Ask(&B::Client::GetUserInventory, B::GetUserInventoryRequest{});
    ASSERT_TRUE(inventory.Ok());
    EXPECT_EQ(inventory.Value().inventory.size(), 1u);
    EXPECT_EQ(inventory.Value().virtualCurrency, (std::map<std::string, std::int32_t>{{"ZN", 200}}));
    ExpectError(Ask(&B::Client::PurchaseItem, B::PurchaseItemRequest{"", "removeads", 300, "ZN"}),
                B::ErrorCode::InsufficientFunds, "PurchaseItem");
    // Crediting an unknown player is an error and does not create one.
    const auto nobody = backend().AddVirtualCurrency("NOBODY", "ZN", 1);
    ASSERT_FALSE(nobody);
    EXPECT_EQ(nobody.error().code, B::ErrorCode::PlayerNotFound);
}

TEST_F(LocalBackendItems, AKeyedGrantIsMadeOncePerKeyAndAnsweredAgainAfterARestart) {
    SignIn("player");
    // The last field is the grant's key. Sent again with the same key, the request must return the
    // first grant instead of making another, even after a restart, so a caller that lost the
    // answer can repeat it.
    const B::PurchaseItemRequest keyed{"", "removeads", 0, "DM", "0xpaid-once"};
    auto first = Ask(&B::Client::PurchaseItem, keyed);
    ASSERT_TRUE(first.Ok()) << first.error->report;
    RestartProcess();
    SignIn("player");
    auto repeat = Ask(&B::Client::PurchaseItem, keyed);
    ASSERT_TRUE(repeat.Ok()) << repeat.error->report;
    // Records include their instance id, so equality means the very same instance came back and
    // not a second one that looks alike.
    EXPECT_EQ(repeat.Value().items, first.Value().items);
    EXPECT_EQ(Inventory().size(), 1u);
    // Another key is another grant; no key is one every time.
    ASSERT_TRUE(
        Ask(&B::Client::PurchaseItem, B::PurchaseItemRequest{"", "removeads", 0, "DM", "0xother"}).Ok());
    ASSERT_TRUE(Ask(&B::Client::PurchaseItem, B::PurchaseItemRequest{"", "removeads", 0, "DM"}).Ok());
    // One from the first key, whose repeat added nothing, one from the other key and one without a
    // key.
    EXPECT_EQ(Inventory().size(), 3u);
}

TEST_F(LocalBackendItems, ConsumingUsesUpAnInstanceAndRemovesItAtZero) {
    SignIn("player");
    const auto triple = Grant("triple");
    const auto durable = Grant("removeads");

    struct Step {
        const char* name;
        std::string instance;
        std::int32_t count;
        std::optional<B::ErrorCode> error;  // empty: consumed
        std::optional<std::int32_t> left;   // uses left in the inventory afterwards; empty: gone
    };
    // The steps run in order on one instance and each builds on the last. Of 3 uses, one is taken
    // and 2 are left; asking for 3 is refused whole and takes none; 0 is not a valid count; taking
    // 2 reaches zero and the record disappears, so a further use finds no instance.
    const std::vector<Step> steps = {
        {"one use", triple.itemInstanceId, 1, std::nullopt, 2},
        {"more than left", triple.itemInstanceId, 3, B::ErrorCode::NotEnoughUses, 2},
        {"none", triple.itemInstanceId, 0, B::ErrorCode::InvalidParameter, 2},
        {"the rest", triple.itemInstanceId, 2, std::nullopt, std::nullopt},
        {"once gone", triple.itemInstanceId, 1, B::ErrorCode::ItemInstanceNotFound, std::nullopt},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        auto answer = Ask(&B::Client::ConsumeItem, B::ConsumeItemRequest{step.instance, step.count});
        if (step.error) {
            ExpectError(answer, *step.error, "ConsumeItem");
        } else {
            ASSERT_TRUE(answer.Ok()) << answer.error->report;
            EXPECT_EQ(answer.Value().itemInstanceId, step.instance);
            // The answer to the last use reports 0 uses left, while the inventory no longer holds
            // the record at all. An empty value in the step stands for both.
            EXPECT_EQ(answer.Value().remainingUses, step.left.value_or(0));
        }
        // Two variables are needed because an empty use count also marks a durable item; only the
        // flag tells a record that is gone from one without a count.
        std::optional<std::int32_t> left;
        bool present = false;
        for (const auto& record : Inventory())
            if (record.itemInstanceId == triple.itemInstanceId) present = true, left = record.remainingUses;
        EXPECT_EQ(present, step.left.has_value());
        EXPECT_EQ(left, step.left);
    }

    ExpectError(Ask(&B::Client::ConsumeItem, B::ConsumeItemRequest{durable.itemInstanceId, 1}),
                B::ErrorCode::ItemNotConsumable, "ConsumeItem");
    ExpectError(Ask(&B::Client::ConsumeItem, B::ConsumeItemRequest{"", 1}), B::ErrorCode::InvalidParameter,
                "ConsumeItem");

    // The first triple is used up by now, so a fresh one is granted. Another player naming its
    // instance id gets the same error as for an instance that does not exist.
    const auto others = Grant("triple");
    SignIn("thief");
    ExpectError(Ask(&B::Client::ConsumeItem, B::ConsumeItemRequest{others.itemInstanceId, 1}),
                B::ErrorCode::ItemInstanceNotFound, "ConsumeItem");
}

// Purchase data as the store signs it.
std::string PurchaseData(const std::string& orderId, const std::string& productId, int state = 0,
                         const std::string& package = "com.calvora.trundlo") {
    // State 0 is a completed purchase, and the refused cases below use 1 for a cancelled one. The
    // token is built from the order id, so the same arguments give the same text, which lets a
    // test present one order twice.
    return nlohmann::json{{"orderId", orderId},     {"packageName", package},
                          {"productId", productId}, {"purchaseTime", 1700000000000},
                          {"purchaseState", state}, {"purchaseToken", "token-" + orderId}}
        .dump();
}

B::ValidateStoreReceiptRequest Receipt(const std::string& data, const std::string& signature = "good") {
    // Claims 99 in USD, matching the pack's "RM" price of 99. The signature "good" is the one
    // value the test verifiers below accept.
    return B::ValidateStoreReceiptRequest{"USD", 99, data, signature, ""};
}

// The receipt itself is well formed, so the refusal comes from no verifier having been set: the
// backend does not accept a receipt it cannot check.
TEST_F(LocalBackendItems, WithoutAVerifierEveryReceiptIsRefused) {
    SignIn("player");
    auto answer = Ask(&B::Client::ValidateStoreReceipt, Receipt(PurchaseData("GPA.1", "pack")));
    ExpectError(answer, B::ErrorCode::ReceiptValidationUnavailable, "ValidateStoreReceipt");
    EXPECT_TRUE(Inventory().empty());
}

TEST_F(LocalBackendItems, AVerifiedReceiptGrantsItsItemOncePerOrder) {
    Calvora::Services::LocalBackendSettings settings;
    settings.catalogFile = FixtureCatalog();
    settings.packageName = "com.calvora.trundlo";
    StartBackend(settings);
    // Stands in for the store's signature check.
    backend().SetReceiptVerifier([](const std::string&, const std::string& signature) -> Engine::Status {
        // An empty status means the signature is accepted. The lambda has to spell out its return
        // type, as none can be deduced from empty braces.
        if (signature == "good") return {};
        return Engine::Fail("signature mismatch");
    });
    SignIn("player");

    auto granted = Ask(&B::Client::ValidateStoreReceipt, Receipt(PurchaseData("GPA.1", "pack")));
    ASSERT_TRUE(granted.Ok()) << granted.error->report;
    ASSERT_EQ(granted.Value().items.size(), 1u);
    const auto& pack = granted.Value().items[0];
    EXPECT_EQ(pack.itemId, "pack");
    EXPECT_EQ(pack.remainingUses, 1);
    // The record keeps the currency and price the receipt request named, not the catalog's "RM".
    EXPECT_EQ(pack.unitCurrency, "USD");
    EXPECT_EQ(pack.unitPrice, 99u);
    EXPECT_EQ(Inventory(), (std::vector<B::InventoryRecord>{pack}));
    // Its redeemer asking again (the first answer lost) gets the same grant, not a second one.
    auto again = Ask(&B::Client::ValidateStoreReceipt, Receipt(PurchaseData("GPA.1", "pack")));
    ASSERT_TRUE(again.Ok()) << again.error->report;
    EXPECT_EQ(again.Value().items, (std::vector<B::InventoryRecord>{pack}));

    struct Case {
        const char* name;
        B::ValidateStoreReceiptRequest request;
        B::ErrorCode code;
        std::string inReport;
    };
    // The cases that carry an order id each use one of their own, so none is answered from the
    // order already redeemed above. Each report must also contain the detail that caused the
    // refusal, such as the price 98 or the foreign package name.
    const std::vector<Case> refused = {
        {"cheaper", {"USD", 98, PurchaseData("GPA.10", "pack"), "good", ""}, B::ErrorCode::WrongPrice, "98"},
        {"other currency",
         {"EUR", 99, PurchaseData("GPA.11", "pack"), "good", ""},
         B::ErrorCode::WrongPrice,
         "EUR"},
        {"not sold for money", Receipt(PurchaseData("GPA.12", "removeads")), B::ErrorCode::ItemNotForSale,
         "removeads"},
        {"bad signature", Receipt(PurchaseData("GPA.2", "pack"), "forged"), B::ErrorCode::InvalidReceipt,
         "signature mismatch"},
        {"no signature", Receipt(PurchaseData("GPA.3", "pack"), ""), B::ErrorCode::InvalidReceipt,
         "signature"},
        {"not json", Receipt("not json"), B::ErrorCode::InvalidReceipt, "JSON"},
        {"cancelled", Receipt(PurchaseData("GPA.4", "pack", 1)), B::ErrorCode::InvalidReceipt,
         "purchaseState 1"},
        {"other app", Receipt(PurchaseData("GPA.5", "pack", 0, "com.other.game")),
         B::ErrorCode::InvalidReceipt, "com.other.game"},
        {"unknown product", Receipt(PurchaseData("GPA.6", "gold")), B::ErrorCode::ItemNotFound, "gold"},
        {"no product", Receipt(R"({"orderId": "GPA.7"})"), B::ErrorCode::InvalidReceipt, "productId"},
        {"no order", Receipt(R"({"productId": "pack"})"), B::ErrorCode::InvalidReceipt, "orderId"},
        {"no currency",
         {"", 99, PurchaseData("GPA.8", "pack"), "good", ""},
         B::ErrorCode::InvalidParameter,
         "currencyCode"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        auto answer = Ask(&B::Client::ValidateStoreReceipt, c.request);
        ExpectError(answer, c.code, "ValidateStoreReceipt");
        if (answer.error) {
            EXPECT_NE(answer.error->report.find(c.inReport), std::string::npos) << answer.error->report;
        }
    }
    EXPECT_EQ(Inventory().size(), 1u) << "only the first receipt granted anything";
}

TEST_F(LocalBackendItems, AReplayedOrderIsRefusedForAnotherPlayerAfterARestart) {
    const auto verifier = [](const std::string&, const std::string& signature) -> Engine::Status {
        if (signature == "good") return {};
        return Engine::Fail("signature mismatch");
    };
    // The verifier is a function held by the running backend and not part of its stored data, so
    // it is kept in a variable here and set again after the restart.
    backend().SetReceiptVerifier(verifier);
    SignIn("player");
    ASSERT_TRUE(Ask(&B::Client::ValidateStoreReceipt, Receipt(PurchaseData("GPA.9", "pack"))).Ok());

    RestartProcess();
    backend().SetReceiptVerifier(verifier);
    SignIn("someone else");
    // The owner of a redeemed order gets the first grant back, but any other player is refused.
    // That the refusal holds after a restart shows the redemption is stored with the player it
    // belongs to.
    ExpectError(Ask(&B::Client::ValidateStoreReceipt, Receipt(PurchaseData("GPA.9", "pack"))),
                B::ErrorCode::ReceiptAlreadyRedeemed, "ValidateStoreReceipt");
    EXPECT_TRUE(Inventory().empty());
}

}  // namespace
}  // namespace BackendTesting
