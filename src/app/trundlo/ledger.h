#pragma once
// trundlo --ledger: where the money of a data folder stands, as one JSON object.
#include <filesystem>

namespace Calvora::App {

// Prints the store's purchases with their states, the money journal's open and closed entries, the
// embedded backend's inventories and the local wallet's accounts, balance and transactions. 0, or 1 when a
// record cannot be read.
int PrintLedger(const std::filesystem::path& dataDir);

}  // namespace Calvora::App
