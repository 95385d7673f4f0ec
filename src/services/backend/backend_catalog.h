#pragma once
// The title's item catalog, read once from a JSON file. Its members mirror CatalogRecord:
//
//   {"catalogVersion": "main",
//    "items": [{"itemId", "itemClass", "displayName", "description",
//               "virtualCurrencyPrices": {"ZN": 500, "DM": 0}, "usageCount": 1, "customData": {...}}]}
//
// A file with any malformed item is refused as a whole, so a half-read catalog never sells anything;
// the reason names the file, the path inside it and what was expected.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/result.h"

namespace Calvora::Services::BackendDetail {

struct Catalog {
    std::string version;
    std::vector<Engine::Backend::CatalogRecord> items;

    const Engine::Backend::CatalogRecord* Find(const std::string& itemId) const;
};

// Fails with the reason when the text is not a valid catalog.
Engine::Result<Catalog> ParseCatalog(const std::string& jsonText);
Engine::Result<Catalog> LoadCatalog(const std::filesystem::path& file);

}  // namespace Calvora::Services::BackendDetail
