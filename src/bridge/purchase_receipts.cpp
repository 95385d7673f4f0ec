/*
 * Unpacks a receipt whose layers are JSON texts held inside JSON strings. GooglePurchase::FromJson
 * reads the outer record and passes its Payload to PayloadData::FromJson, which passes its json on
 * to JsonData::FromJson. A layer that can't be parsed leaves its own fields and all those below it
 * at their defaults, and no error is reported. ApplePurchase keeps its Payload as plain text.
 */
#include "bridge/purchase_receipts.h"

#include <limits>

#include "platform/json.h"

namespace Calvora {

namespace {
using Engine::Json::Value;

// The text's object; an empty one when the text is not a JSON object, so every field stays empty.
Value Parse(std::string_view text) {
    Engine::Result<Value> doc = Value::Parse(text);
    return doc && doc->IsObject() ? std::move(*doc) : Value::Object();
}

// Leaves out untouched unless the member is a string, which is how a field keeps its default.
void Read(const Value& doc, const char* name, std::string& out) {
    const std::optional<Value> member = doc.Get(name);
    if (!member || !member->IsString()) return;
    if (std::optional<std::string> text = member->AsString()) out = std::move(*text);
}

// Integer fields land here, strings in the overload above. The range is checked before the cast,
// so 3000000000 for a 32-bit field leaves it as it was instead of wrapping.
template <class Int>
void Read(const Value& doc, const char* name, Int& out) {
    const std::optional<Value> member = doc.Get(name);
    const std::optional<std::int64_t> whole = member ? member->AsInteger() : std::nullopt;
    if (whole && *whole >= std::numeric_limits<Int>::min() && *whole <= std::numeric_limits<Int>::max())
        out = static_cast<Int>(*whole);
}
}  // namespace

JsonData JsonData::FromJson(std::string_view json) {
    const Value doc = Parse(json);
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
    const Value doc = Parse(json);
    PayloadData payload;
    Read(doc, "json", payload.json);
    Read(doc, "signature", payload.signature);
    // Has to follow the read of json, which it parses. The leading :: is needed because the member
    // JsonData hides the type of that name.
    payload.JsonData = ::Calvora::JsonData::FromJson(payload.json);
    return payload;
}

GooglePurchase GooglePurchase::FromJson(std::string_view json) {
    const Value doc = Parse(json);
    GooglePurchase purchase;
    Read(doc, "Store", purchase.Store);
    Read(doc, "TransactionID", purchase.TransactionID);
    Read(doc, "Payload", purchase.Payload);
    purchase.PayloadData = ::Calvora::PayloadData::FromJson(purchase.Payload);
    return purchase;
}

ApplePurchase ApplePurchase::FromJson(std::string_view json) {
    const Value doc = Parse(json);
    ApplePurchase purchase;
    Read(doc, "Store", purchase.Store);
    Read(doc, "TransactionID", purchase.TransactionID);
    Read(doc, "Payload", purchase.Payload);
    return purchase;
}

}  // namespace Calvora
