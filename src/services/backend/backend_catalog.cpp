/*
 * Turns catalog JSON into checked records, from a text or from a file. Both entry points build a
 * Document and pass it to ReadCatalog, which reads the version, then hands each item to ParseItem.
 * The first problem found ends the reading and travels up as the result's error, so a caller gets
 * either the full catalog or one reason.
 */
#include "services/backend/backend_catalog.h"

#include <limits>
#include <set>
#include <tuple>

#include "platform/json_reader.h"

namespace Calvora::Services::BackendDetail {

namespace {

using Engine::Fail;
using Engine::Json::Document;
using Engine::Json::Node;
using Engine::Json::Range;

// Accepts exactly two ASCII capitals: "ZN" passes, "zn" and "ZNX" do not.
bool IsCurrencyCode(const std::string& code) {
    return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

// An optional string member; fails when present but not a string (or empty when required).
Engine::Status OptionalString(const Node& node, std::string& out, bool nonEmpty = false) {
    // An absent member is an error only when nonEmpty is set; otherwise out keeps the value it
    // had.
    if (!node.Present()) {
        if (nonEmpty) return Fail(node.Problem("a non-empty string"));
        return {};
    }
    auto text = node.String(nonEmpty);
    if (!text) return Fail(text.error());
    out = *text;
    return {};
}

Engine::Result<Engine::Backend::CatalogRecord> ParseItem(const Node& item, const std::string& version) {
    if (!item.IsObject()) return Fail(item.Problem("an object"));
    Engine::Backend::CatalogRecord record;
    record.catalogVersion = version;
    // Each row pairs a JSON key with the record field it fills. The flag makes itemId and
    // displayName compulsory and non-empty, while the other two may be missing or empty.
    for (auto [key, target, required] :
         {std::tuple{"itemId", &record.itemId, true}, std::tuple{"displayName", &record.displayName, true},
          std::tuple{"itemClass", &record.itemClass, false},
          std::tuple{"description", &record.description, false}}) {
        if (const Engine::Status read = OptionalString(item[key], *target, required); !read)
            return Fail(read.error());
    }
    if (const Node prices = item["virtualCurrencyPrices"]; prices.Present()) {
        if (!prices.IsObject()) return Fail(prices.Problem("an object of prices by currency code"));
        for (const std::string& code : prices.Keys()) {
            if (!IsCurrencyCode(code))
                return Fail(prices[code].Problem("a price under a two-letter currency code such as \"ZN\""));
            // The range matches the 32-bit field, so the cast below cannot lose digits. A price of
            // 0 is accepted.
            auto price = prices[code].Whole(Range::Between(0, std::numeric_limits<std::uint32_t>::max()));
            if (!price) return Fail(price.error());
            record.virtualCurrencyPrices[code] = static_cast<std::uint32_t>(*price);
        }
    }
    if (const Node uses = item["usageCount"]; uses.Present()) {
        // A count of 0 is refused; leaving the member out keeps the record's default.
        auto count = uses.Int(Range::AtLeast(1));
        if (!count) return Fail(count.error());
        record.usageCount = *count;
    }
    if (const Node data = item["customData"]; data.Present()) {
        // A string is stored as it stands, while any other JSON value is stored as its JSON text.
        if (auto text = data.String())
            record.customData = *text;
        else
            record.customData = data.Dump();
    }
    return record;
}

Engine::Result<Catalog> ReadCatalog(const Document& file) {
    if (file.Refused()) return Fail(file.Refusals().front());
    const Node root = file.Root();
    Catalog catalog;
    if (const Engine::Status version = OptionalString(root["catalogVersion"], catalog.version, true);
        !version)
        return Fail(version.error());
    const Node items = root["items"];
    if (!items.IsArray()) return Fail(items.Problem("a list of items"));
    std::set<std::string> seen;
    for (std::size_t i = 0; i < items.Size(); ++i) {
        auto record = ParseItem(items[i], catalog.version);
        if (!record) return Fail(record.error());
        // Find stops at the first match, so a second item with the same id could never be reached.
        // The error points at the repeated entry.
        if (!seen.insert(record->itemId).second)
            return Fail(items[i]["itemId"].Problem("an item id not listed before"));
        catalog.items.push_back(std::move(*record));
    }
    return catalog;
}

}  // namespace

// The pointer refers into items, so it is valid only while the catalog lives and the list is
// unchanged. An unknown id gives null.
const Engine::Backend::CatalogRecord* Catalog::Find(const std::string& itemId) const {
    for (const auto& item : items)
        if (item.itemId == itemId) return &item;
    return nullptr;
}

Engine::Result<Catalog> ParseCatalog(const std::string& jsonText) {
    // A bare text has no path, so this name is given to the document instead.
    return ReadCatalog(Document::Parse("catalog.json", jsonText));
}

Engine::Result<Catalog> LoadCatalog(const std::filesystem::path& file) {
    return ReadCatalog(Document::Read(file));
}

}  // namespace Calvora::Services::BackendDetail
