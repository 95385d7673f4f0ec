// The store receipt records: nested JSON texts read by exact member name, missing or mistyped
// members left empty, and text that is not JSON refused without an exception.
#include "bridge/purchase_receipts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using Calvora::ApplePurchase;
using Calvora::GooglePurchase;

// Checks how receipt texts are unpacked into records. A Google receipt has three layers: the outer
// object's Payload is a text holding a second object, whose json member is again a text with the
// purchase data. GoogleReceipt builds these layers from the inside out, and FromJson has to open
// them in the opposite order. The other tests break single layers and members, or use a receipt
// whose payload is not opened.
std::string GoogleReceipt(const nlohmann::json& purchaseData, const std::string& signature) {
    const nlohmann::json payload{{"json", purchaseData.dump()}, {"signature", signature}};
    return nlohmann::json{
        {"Store", "GooglePlay"}, {"TransactionID", "GPA.1234-5678"}, {"Payload", payload.dump()}}
        .dump();
}

TEST(PurchaseReceiptsTest, AGoogleReceiptIsReadThroughItsNestedTexts) {
    const nlohmann::json data{{"orderId", "GPA.1234-5678"},
                              {"packageName", "com.calvora.trundlo"},
                              {"productId", "com.calvora.trundlo.smallzinnets"},
                              {"purchaseTime", 1766400000123},
                              {"purchaseState", 0},
                              {"purchaseToken", "tok-abc"}};
    const GooglePurchase p = GooglePurchase::FromJson(GoogleReceipt(data, "c2lnbmF0dXJl"));
    EXPECT_EQ(p.Store, "GooglePlay");
    EXPECT_EQ(p.TransactionID, "GPA.1234-5678");
    // The signature covers this exact text, so parsing it and writing it out again would not do.
    EXPECT_EQ(p.PayloadData.json, data.dump()) << "the signed text is kept as it was";
    EXPECT_EQ(p.PayloadData.signature, "c2lnbmF0dXJl");
    EXPECT_EQ(p.PayloadData.JsonData.orderId, "GPA.1234-5678");
    EXPECT_EQ(p.PayloadData.JsonData.packageName, "com.calvora.trundlo");
    EXPECT_EQ(p.PayloadData.JsonData.productId, "com.calvora.trundlo.smallzinnets");
    // This value does not fit in 32 bits, so the field has to be wider.
    EXPECT_EQ(p.PayloadData.JsonData.purchaseTime, 1766400000123);
    EXPECT_EQ(p.PayloadData.JsonData.purchaseState, 0);
    EXPECT_EQ(p.PayloadData.JsonData.purchaseToken, "tok-abc");
}

TEST(PurchaseReceiptsTest, MissingWrongOrUnreadableMembersStayEmpty) {
    struct Case {
        const char* name;
        std::string text;
        std::string transactionId, signature, productId;
        std::int32_t purchaseState;
    };
    // What was read before the break is kept: a bad Payload still leaves TransactionID "T". In the
    // mistyped row the number 5 leaves the id empty, yet purchaseState 2 is read from the
    // innermost text, so one wrong member does not spoil its neighbours.
    const Case cases[] = {
        {"not JSON", "{oops", "", "", "", 0},
        {"an array", "[1,2]", "", "", "", 0},
        {"no payload", R"({"TransactionID":"T"})", "T", "", "", 0},
        {"payload not JSON", R"({"TransactionID":"T","Payload":"nope"})", "T", "", "", 0},
        {"members of another kind",
         R"({"TransactionID":5,"Payload":"{\"signature\":7,\"json\":\"{\\\"productId\\\":1,\\\"purchaseState\\\":2}\"}"})",
         "", "", "", 2},
        {"differently cased names", R"({"transactionID":"T","payload":"{}"})", "", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GooglePurchase p = GooglePurchase::FromJson(c.text);
        EXPECT_EQ(p.TransactionID, c.transactionId);
        EXPECT_EQ(p.PayloadData.signature, c.signature);
        EXPECT_EQ(p.PayloadData.JsonData.productId, c.productId);
        EXPECT_EQ(p.PayloadData.JsonData.purchaseState, c.purchaseState);
    }
}

TEST(PurchaseReceiptsTest, TheOtherStoresReceiptKeepsItsPayloadAsText) {
    // The payload here is not JSON, so reading it as such would lose it.
    const ApplePurchase p =
        ApplePurchase::FromJson(R"({"Store":"AppleAppStore","TransactionID":"1000","Payload":"MIIT"})");
    EXPECT_EQ(p.Store, "AppleAppStore");
    EXPECT_EQ(p.TransactionID, "1000");
    EXPECT_EQ(p.Payload, "MIIT");
}

}  // namespace
