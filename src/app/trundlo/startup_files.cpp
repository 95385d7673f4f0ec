/*
 * Loads the shop catalog and the wallet settings once each, only to see whether they can be read,
 * and gathers what went wrong as text with one problem after another. RefuseToStart turns such
 * text into stderr lines and an exit status.
 */
#include "trundlo/startup_files.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "platform/assets.h"
#include "services/backend/backend_catalog.h"
#include "wallet/zinnets_config.h"

namespace Calvora::App {

Engine::Status CheckStartupFiles() {
    std::string problems;
    if (auto catalog = Services::BackendDetail::LoadCatalog(Engine::Assets::Path("catalog.json")); !catalog)
        problems = catalog.error();
    // Checked even when the catalog failed, so one start names both problems, joined by a line
    // break.
    const char* named = std::getenv("ZINNETS_CONFIG");
    if (auto wallet = ZinnetsSDK::ZinnetsConfig::Load(named ? named : ""); !wallet)
        problems += (problems.empty() ? "" : "\n") + wallet.error();
    if (!problems.empty()) return Engine::Fail(problems);
    return {};
}

int RefuseToStart(const std::string& problems) {
    std::istringstream lines(problems);
    for (std::string line; std::getline(lines, line);) std::cerr << "trundlo: " << line << "\n";
    std::cerr
        << "trundlo: not started; mend the file named above, or point --assets at a good assets folder\n";
    return 1;
}

}  // namespace Calvora::App
