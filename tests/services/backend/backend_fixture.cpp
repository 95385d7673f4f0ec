/*
 * Starts a local backend on the test's own data folder and clock, with a small fixed catalog, and
 * keeps the settings so that a restart can bring up the same backend again. Signing in goes
 * through the same request path as the tests, which steps frames until the answer arrives.
 */
#include "services/backend/backend_fixture.h"

#include <fstream>

namespace BackendTesting {

BackendTest::BackendTest() {
    Calvora::Services::LocalBackendSettings settings;
    settings.catalogFile = FixtureCatalog();
    StartBackend(std::move(settings));
}

Calvora::Services::LocalBackend& BackendTest::StartBackend(Calvora::Services::LocalBackendSettings settings) {
    if (settings.dataFolder.empty()) settings.dataFolder = Config().dataDir;
    // Reads now_ at every call, so a test moves time by changing that field.
    if (!settings.clock) settings.clock = [this] { return now_; };
    // Copied after the defaults are filled in and before the move below, so RestartProcess reuses
    // the same folder and clock.
    settings_ = settings;
    backend_ = &Calvora::Services::LocalBackend::Install(runtime(), std::move(settings));
    client().SetTitleId(kTitle);
    return *backend_;
}

void BackendTest::RestartProcess() {
    Restart();
    StartBackend(settings_);
}

std::filesystem::path BackendTest::WriteCatalog(const std::string& name, const std::string& json) const {
    const auto path = data_.Path() / name;
    // The temporary stream closes at the end of this statement, so the file is complete when its
    // path is returned.
    std::ofstream(path, std::ios::binary) << json;
    return path;
}

std::filesystem::path BackendTest::FixtureCatalog() const {
    return WriteCatalog("fixture-catalog.json", R"({
      "catalogVersion": "test",
      "items": [
        {"itemId": "pack", "itemClass": "ZinnetPack", "displayName": "Pack", "description": "a pack",
         "virtualCurrencyPrices": {"RM": 99}, "usageCount": 1, "customData": {"zinnets": 100}},
        {"itemId": "triple", "itemClass": "Bundle", "displayName": "Triple",
         "virtualCurrencyPrices": {"DM": 0}, "usageCount": 3},
        {"itemId": "removeads", "itemClass": "Upgrade", "displayName": "Remove Ads",
         "virtualCurrencyPrices": {"ZN": 300, "DM": 0}}
      ]})");
}

std::string BackendTest::SignIn(const std::string& customId) {
    auto login = Ask(&B::Client::LoginWithCustomId, B::LoginWithCustomIdRequest{customId, true});
    EXPECT_TRUE(login.Ok()) << (login.error ? login.error->report : "");
    return login.Ok() ? login.Value().playerId : std::string();
}

}  // namespace BackendTesting
