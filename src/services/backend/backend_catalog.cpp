#include "services/backend/backend_catalog.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace Calvora::Services::BackendDetail {

namespace {

using nlohmann::json;

bool IsCurrencyCode(const std::string& code) {
    return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

// Reads an optional string member; false when present but not a string.
bool OptionalString(const json& item, const char* key, std::string& out) {
    auto it = item.find(key);
    if (it == item.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

std::optional<Engine::Backend::CatalogRecord> ParseItem(const json& item, const std::string& version,
                                                        std::string& error) {
    if (!item.is_object()) {
        error = "an item is not an object";
        return std::nullopt;
    }
    Engine::Backend::CatalogRecord record;
    record.catalogVersion = version;
    if (!OptionalString(item, "itemId", record.itemId) || record.itemId.empty()) {
        error = "an item has no itemId";
        return std::nullopt;
    }
    const std::string where = "item '" + record.itemId + "': ";
    if (!OptionalString(item, "displayName", record.displayName) || record.displayName.empty()) {
        error = where + "displayName must be a non-empty string";
        return std::nullopt;
    }
    if (!OptionalString(item, "itemClass", record.itemClass) ||
        !OptionalString(item, "description", record.description)) {
        error = where + "itemClass and description must be strings";
        return std::nullopt;
    }
    if (auto prices = item.find("virtualCurrencyPrices"); prices != item.end()) {
        if (!prices->is_object()) {
            error = where + "virtualCurrencyPrices must be an object";
            return std::nullopt;
        }
        for (auto& [code, price] : prices->items()) {
            if (!IsCurrencyCode(code)) {
                error = where + "'" + code + "' is not a two-letter currency code";
                return std::nullopt;
            }
            if (!price.is_number_integer() || price.get<std::int64_t>() < 0 ||
                price.get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max()) {
                error = where + "the " + code + " price must be a whole number from 0";
                return std::nullopt;
            }
            record.virtualCurrencyPrices[code] = price.get<std::uint32_t>();
        }
    }
    if (auto uses = item.find("usageCount"); uses != item.end() && !uses->is_null()) {
        if (!uses->is_number_integer() || uses->get<std::int64_t>() < 1 ||
            uses->get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()) {
            error = where + "usageCount must be a whole number from 1";
            return std::nullopt;
        }
        record.usageCount = uses->get<std::int32_t>();
    }
    if (auto data = item.find("customData"); data != item.end() && !data->is_null())
        record.customData = data->is_string() ? data->get<std::string>() : data->dump();
    return record;
}

}  // namespace

const Engine::Backend::CatalogRecord* Catalog::Find(const std::string& itemId) const {
    for (const auto& item : items)
        if (item.itemId == itemId) return &item;
    return nullptr;
}

Engine::Result<Catalog> ParseCatalog(const std::string& jsonText) {
    const json root = json::parse(jsonText, nullptr, false);
    if (root.is_discarded()) return Engine::Fail("not valid JSON");
    if (!root.is_object()) return Engine::Fail("the catalog is not an object");
    Catalog catalog;
    if (!OptionalString(root, "catalogVersion", catalog.version) || catalog.version.empty())
        return Engine::Fail("catalogVersion must be a non-empty string");
    auto items = root.find("items");
    if (items == root.end() || !items->is_array()) return Engine::Fail("items must be a list");
    std::set<std::string> seen;
    for (const auto& item : *items) {
        std::string error;
        auto record = ParseItem(item, catalog.version, error);
        if (!record) return Engine::Fail(error);
        if (!seen.insert(record->itemId).second)
            return Engine::Fail("item '" + record->itemId + "' is listed twice");
        catalog.items.push_back(std::move(*record));
    }
    return catalog;
}

Engine::Result<Catalog> LoadCatalog(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Engine::Fail("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    Engine::Result<Catalog> catalog = ParseCatalog(text.str());
    if (!catalog) return Engine::Fail(file.string() + ": " + catalog.error());
    return catalog;
}

}  // namespace Calvora::Services::BackendDetail
