#pragma once
// The outside services of one run. The wallet comes from the configuration (a file named by
// ZINNETS_CONFIG, then ZINNETS_* variables); when that names no wallet address, the local wallet
// service is started on loopback with its own generated credentials, so nothing needs the network.
// The game backend is always the embedded one, and the store the local one, whose receipts the
// backend checks with the store's public key. The scene bundles in assets/bundles are served on
// loopback too.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/result.h"
#include "services/backend/score_check.h"
#include "wallet/zinnets_config.h"

namespace Engine {
class Runtime;
}

namespace Calvora::Services {

class WalletEmulator;
class LocalBackend;
class LocalStore;
class BundleServer;

// The scene bundle the program ships in assets/bundles, which the local bundle server serves.
inline constexpr const char* kSampleBundle = "night-street";

struct LocalServicesOptions {
    // Holds the local wallet's ledger (under "wallet") and the backend's data.
    std::filesystem::path dataFolder;
    // Empty: ZINNETS_CONFIG, when set.
    std::filesystem::path walletConfigFile;
    // The program the backend runs to replay a submitted run and prove its score (as
    // `PROGRAM --replay FILE --headless --summary`); empty: this program itself.
    std::filesystem::path scoreVerifier;
};

// The game's score verifier: `program` (empty: this program) replays a run on the game's data,
// within bounds fit for a headless replay.
ScoreVerifierSettings GameScoreVerifier(const std::filesystem::path& program);

class LocalServices {
public:
    LocalServices();
    ~LocalServices();
    LocalServices(const LocalServices&) = delete;
    LocalServices& operator=(const LocalServices&) = delete;

    // Fails, with the reason, when the configuration is bad or a local service cannot start.
    Engine::Status Start(Engine::Runtime& runtime, const LocalServicesOptions& options);
    void Stop();

    // The settings the wallet client is to use.
    const ZinnetsSDK::ZinnetsConfig& WalletConfig() const { return walletConfig_; }
    // The local wallet service; null when a real wallet is configured.
    WalletEmulator* Wallet() const { return wallet_.get(); }
    LocalBackend* Backend() const { return backend_; }
    LocalStore* Store() const { return store_; }
    // The address of the shipped sample bundle's manifest on the local bundle server.
    std::string SampleBundleUrl() const;

private:
    ZinnetsSDK::ZinnetsConfig walletConfig_;
    std::unique_ptr<WalletEmulator> wallet_;
    std::unique_ptr<BundleServer> bundles_;
    LocalBackend* backend_ = nullptr;
    LocalStore* store_ = nullptr;
};

}  // namespace Calvora::Services
