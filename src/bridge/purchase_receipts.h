#pragma once
// The store's receipt as the bridge reads it: the outer record, its payload (the signed purchase
// data and its signature) and the purchase data itself. Members are read by exact name; a member
// missing from the text, of another kind, or text that is not JSON leaves the field empty.
#include <cstdint>
#include <string>
#include <string_view>

namespace Calvora {

struct JsonData {
    std::string orderId;
    std::string packageName;
    std::string productId;
    std::int64_t purchaseTime = 0;
    std::int32_t purchaseState = 0;
    std::string purchaseToken;

    [[nodiscard]] static JsonData FromJson(std::string_view json);
};

struct PayloadData {
    // The store's purchase data as signed, and its signature.
    std::string json;
    std::string signature;
    // Filled from `json`.
    ::Calvora::JsonData JsonData;

    [[nodiscard]] static PayloadData FromJson(std::string_view json);
};

struct GooglePurchase {
    std::string Store;
    std::string TransactionID;
    std::string Payload;
    // Filled from `Payload`.
    ::Calvora::PayloadData PayloadData;

    [[nodiscard]] static GooglePurchase FromJson(std::string_view json);
};

// The other store's receipt; no purchase path uses it.
struct ApplePurchase {
    std::string Store;
    std::string TransactionID;
    std::string Payload;

    [[nodiscard]] static ApplePurchase FromJson(std::string_view json);
};

}  // namespace Calvora
