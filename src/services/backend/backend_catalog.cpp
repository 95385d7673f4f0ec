/*
 * Turns a JSON catalog into checked records, from text or from a file, through the same
 * ReadCatalog. The version is read first because each item record carries it. ParseItem then
 * handles one item at a time, and the first problem ends the whole read with its message, so a
 * caller gets a complete catalog or an error, never part of one.
 */
#include "services/backend/backend_catalog.h"

#include <limits>
#include <set>
#include <tuple>

#include "platform/json_reader.h"

namespace Calvora::Services::BackendDetail {

namespace {

using Engine::Json::Document;
using Engine::Json::Node;
using Engine::Json::Range;

// Two capital letters from A to Z: "ZN" passes, while "zn" and "ZNN" do not.
bool IsCurrencyCode(const std::string& code) {
    return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

// An optional string member; the problem when present but not a string (or empty when required).
std::string OptionalString(const Node& node, std::string& out, bool nonEmpty = false) {
    // An empty result means no problem. An absent optional member leaves out as it was, so the
    // record's default stands.
    if (!node.Present()) return nonEmpty ? node.Problem("a non-empty string") : std::string();
    auto text = node.String(nonEmpty);
    if (!text) return text.error();
    out = *text;
    return {};
}

// On failure returns nullopt with the reason in error; the caller reads error only in that case.
std::optional<Engine::Backend::CatalogRecord> ParseItem(const Node& item, const std::string& version,
                                                        std::string& error) {
    if (!item.IsObject()) {
        error = item.Problem("an object");
        return std::nullopt;
    }
    Engine::Backend::CatalogRecord record;
    record.catalogVersion = version;
    for (auto [key, target, required] :
         {std::tuple{"itemId", &record.itemId, true}, std::tuple{"displayName", &record.displayName, true},
          std::tuple{"itemClass", &record.itemClass, false},
          std::tuple{"description", &record.description, false}}) {
        // The target pointers lead into record, so a member that passes is already stored when the
        // loop moves on.
        error = OptionalString(item[key], *target, required);
        if (!error.empty()) return std::nullopt;
    }
    if (const Node prices = item["virtualCurrencyPrices"]; prices.Present()) {
        if (!prices.IsObject()) {
            error = prices.Problem("an object of prices by currency code");
            return std::nullopt;
        }
        // Prices are optional, but one bad code or amount refuses the item.
        for (const std::string& code : prices.Keys()) {
            if (!IsCurrencyCode(code)) {
                error = prices[code].Problem("a price under a two-letter currency code such as \"ZN\"");
                return std::nullopt;
            }
            // Zero is a valid price. The upper bound, 4294967295, is the largest value the 32-bit
            // field holds, so the cast below cannot lose digits.
            auto price = prices[code].Whole(Range::Between(0, std::numeric_limits<std::uint32_t>::max()));
            if (!price) {
                error = price.error();
                return std::nullopt;
            }
            record.virtualCurrencyPrices[code] = static_cast<std::uint32_t>(*price);
        }
    }
    if (const Node uses = item["usageCount"]; uses.Present()) {
        // When present it must be at least 1; an item without the member keeps the record's
        // default.
        auto count = uses.Int(Range::AtLeast(1));
        if (!count) {
            error = count.error();
            return std::nullopt;
        }
        record.usageCount = *count;
    }
    if (const Node data = item["customData"]; data.Present()) {
        // A string is stored as its own text, and any other JSON value as its dumped form, so an
        // object may be written directly in the catalog without being quoted.
        if (auto text = data.String())
            record.customData = *text;
        else
            record.customData = data.Dump();
    }
    return record;
}

Engine::Result<Catalog> ReadCatalog(const Document& file) {
    // A refused document is reported by its first refusal, before any member is looked at.
    if (file.Refused()) return Engine::Fail(file.Refusals().front());
    const Node root = file.Root();
    Catalog catalog;
    if (std::string error = OptionalString(root["catalogVersion"], catalog.version, true); !error.empty())
        return Engine::Fail(error);
    const Node items = root["items"];
    // The list itself is required, but it may be empty, which gives a catalog with no items.
    if (!items.IsArray()) return Engine::Fail(items.Problem("a list of items"));
    std::set<std::string> seen;
    for (std::size_t i = 0; i < items.Size(); ++i) {
        std::string error;
        auto record = ParseItem(items[i], catalog.version, error);
        if (!record) return Engine::Fail(error);
        // The insert reports false for an id already in the set, so a repeated id refuses the
        // catalog instead of hiding behind the first match in Find.
        if (!seen.insert(record->itemId).second)
            return Engine::Fail(items[i]["itemId"].Problem("an item id not listed before"));
        catalog.items.push_back(std::move(*record));
    }
    return catalog;
}

}  // namespace

// Searches in list order. The pointer leads into items, so it holds only while the catalog lives
// and its list is unchanged; null means no such item.
const Engine::Backend::CatalogRecord* Catalog::Find(const std::string& itemId) const {
    for (const auto& item : items)
        if (item.itemId == itemId) return &item;
    return nullptr;
}

// The file name given here only labels the text; nothing is read from disk.
Engine::Result<Catalog> ParseCatalog(const std::string& jsonText) {
    return ReadCatalog(Document::Parse("catalog.json", jsonText));
}

Engine::Result<Catalog> LoadCatalog(const std::filesystem::path& file) {
    return ReadCatalog(Document::Read(file));
}

}  // namespace Calvora::Services::BackendDetail
