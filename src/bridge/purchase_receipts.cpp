#include "bridge/purchase_receipts.h"

#include <nlohmann/json.hpp>

namespace Calvora {

namespace {
nlohmann::json Parse(std::string_view text) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    return doc.is_object() ? doc : nlohmann::json::object();
}

void Read(const nlohmann::json& doc, const char* name, std::string& out) {
    if (auto it = doc.find(name); it != doc.end() && it->is_string()) out = it->get<std::string>();
}

template <class Int>
void Read(const nlohmann::json& doc, const char* name, Int& out) {
    if (auto it = doc.find(name); it != doc.end() && it->is_number_integer()) out = it->get<Int>();
}
}  // namespace

JsonData JsonData::FromJson(std::string_view json) {
    const nlohmann::json doc = Parse(json);
    JsonData data;
    Read(doc, "orderId", data.orderId);
    Read(doc, "packageName", data.packageName);
    Read(doc, "productId", data.productId);
    Read(doc, "purchaseTime", data.purchaseTime);
    Read(doc, "purchaseState", data.purchaseState);
    Read(doc, "purchaseToken", data.purchaseToken);
    return data;
}

PayloadData PayloadData::FromJson(std::string_view json) {
    const nlohmann::json doc = Parse(json);
    PayloadData payload;
    Read(doc, "json", payload.json);
    Read(doc, "signature", payload.signature);
    payload.JsonData = ::Calvora::JsonData::FromJson(payload.json);
    return payload;
}

GooglePurchase GooglePurchase::FromJson(std::string_view json) {
    const nlohmann::json doc = Parse(json);
    GooglePurchase purchase;
    Read(doc, "Store", purchase.Store);
    Read(doc, "TransactionID", purchase.TransactionID);
    Read(doc, "Payload", purchase.Payload);
    purchase.PayloadData = ::Calvora::PayloadData::FromJson(purchase.Payload);
    return purchase;
}

ApplePurchase ApplePurchase::FromJson(std::string_view json) {
    const nlohmann::json doc = Parse(json);
    ApplePurchase purchase;
    Read(doc, "Store", purchase.Store);
    Read(doc, "TransactionID", purchase.TransactionID);
    Read(doc, "Payload", purchase.Payload);
    return purchase;
}

}  // namespace Calvora
