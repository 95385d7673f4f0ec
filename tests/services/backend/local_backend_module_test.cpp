// The wallet's module check sees the game backend exactly while one is there.
#include <gtest/gtest.h>

#include <memory>

#include "services/backend/local_backend.h"
#include "support/engine_fixture.h"
#include "wallet/module_manager.h"

namespace {

using Calvora::Services::LocalBackend;
using ZinnetsSDK::ModuleManager;

// Creates and destroys backends and announcements and asks the wallet's module check after each
// step. The answer comes from static state shared by the whole process and follows the lifetime of
// these objects, so each test has to leave it as it found it.
class LocalBackendModule : public TestSupport::EngineTest {};

TEST_F(LocalBackendModule, TheModuleCheckAnswersWhetherABackendIsThere) {
    EXPECT_FALSE(ModuleManager::IsVantaroSDKInstalled()) << "no backend yet";
    Calvora::Services::LocalBackendSettings settings;
    settings.dataFolder = Config().dataDir;
    auto first = std::make_unique<LocalBackend>(runtime(), settings);
    EXPECT_TRUE(ModuleManager::IsVantaroSDKInstalled());
    // Made with default settings: being there is enough to count.
    auto second = std::make_unique<LocalBackend>(runtime(), Calvora::Services::LocalBackendSettings{});
    // The older backend goes first while the newer one lives. A plain flag cleared on destruction
    // would wrongly say that none is left.
    first.reset();
    EXPECT_TRUE(ModuleManager::IsVantaroSDKInstalled()) << "one backend is still there";
    second.reset();
    EXPECT_FALSE(ModuleManager::IsVantaroSDKInstalled());

    // The one the game installs, owned by the runtime, for as long as the runtime lives.
    LocalBackend::Install(runtime());
    EXPECT_TRUE(ModuleManager::IsVantaroSDKInstalled());
    // Ends the runtime and with it the backend it owns.
    Restart();
    EXPECT_FALSE(ModuleManager::IsVantaroSDKInstalled());
}

TEST(ModuleAnnouncement, OnlyTheBackendsNamespaceCounts) {
    // Stays alive through the whole test, so the last check also shows that leaving the inner
    // scope withdrew just the backend's own announcement.
    const ModuleManager::Announcement other("Vantaro.Extras");
    EXPECT_FALSE(ModuleManager::IsVantaroSDKInstalled());
    {
        const ModuleManager::Announcement backend(ModuleManager::VANTARO_NAMESPACE);
        EXPECT_TRUE(ModuleManager::IsVantaroSDKInstalled());
    }
    EXPECT_FALSE(ModuleManager::IsVantaroSDKInstalled());
}

}  // namespace
