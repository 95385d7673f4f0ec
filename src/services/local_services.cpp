/*
 * Brings up the services a run needs and wires them together. Start() loads the wallet
 * configuration, starts the wallet emulator if no address is configured, installs the backend and
 * the store, joins them through the receipt check, and last serves the bundles. The wallet
 * emulator and the bundle server are owned here, while the backend and store belong to the runtime
 * and are only pointed to. A Start() that fails partway leaves what it already started in place
 * until Stop() or the destructor.
 */
#include "services/local_services.h"

#include <cstdlib>
#include <vector>

#include "platform/assets.h"
#include "platform/log.h"
#include "runtime/runtime.h"
#include "services/backend/local_backend.h"
#include "services/bundles/bundle_server.h"
#include "services/store/local_store.h"
#include "services/store/receipt_signature.h"
#include "services/wallet_emulator/wallet_config.h"
#include "services/wallet_emulator/wallet_emulator.h"

namespace Calvora::Services {

ScoreVerifierSettings GameScoreVerifier(const std::filesystem::path& program) {
    ScoreVerifierSettings verifier;
    // On Linux this link leads to the executable of the running process, whatever the working
    // folder is.
    verifier.program = program.empty() ? std::filesystem::path("/proc/self/exe") : program;
    verifier.assetsDir = Engine::Assets::Dir();
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves terabytes of shadow memory: no address-space limit fits it.
    verifier.bounds.addressSpaceBytes = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // Reached by compilers that offer __has_feature instead of the macro above. The test is nested
    // because a preprocessor without __has_feature could not parse it in the same condition.
    verifier.bounds.addressSpaceBytes = 0;
#endif
#endif
    return verifier;
}

// Defined here, where WalletEmulator and BundleServer are complete types; the header only declares
// them, and unique_ptr needs the full type to delete them.
LocalServices::LocalServices() = default;

LocalServices::~LocalServices() {
    Stop();
}

Engine::Status LocalServices::Start(Engine::Runtime& runtime, const LocalServicesOptions& options) {
    std::filesystem::path file = options.walletConfigFile;
    // The file in the options wins over the environment variable; an unset or empty variable
    // leaves the path empty for Load().
    if (file.empty())
        if (const char* named = std::getenv("ZINNETS_CONFIG"); named && *named) file = named;
    Engine::Result<ZinnetsSDK::ZinnetsConfig> config = ZinnetsSDK::ZinnetsConfig::Load(file);
    if (!config) return Engine::Fail(config.error());
    walletConfig_ = *config;

    // The environment serves as an index into the addresses, so it is checked against their size
    // first. An index out of range or an empty api address both lead to the local wallet.
    const auto chosen = static_cast<std::size_t>(walletConfig_.environment);
    const bool realWallet =
        chosen < walletConfig_.addresses.size() && !walletConfig_.addresses[chosen].api.empty();
    if (!realWallet) {
        WalletEmulatorSettings settings;
        settings.dataFolder = options.dataFolder / "wallet";
        settings.packageIdentifier = runtime.Config().identifier;
        std::vector<std::string> warnings;
        if (Engine::Status loaded = LoadOrCreateLocalWalletConfig(settings.dataFolder, settings, &warnings);
            !loaded)
            return loaded;
        for (const std::string& warning : warnings)
            Engine::Debug::LogWarning("Local wallet service: " + warning);

        wallet_ = std::make_unique<WalletEmulator>(settings);
        if (!wallet_->Start()) {
            // The error text is copied out before the emulator that holds it is destroyed.
            const std::string why = "local wallet service: " + wallet_->LastError();
            wallet_.reset();
            return Engine::Fail(why);
        }
        // The generated credentials are secrets too.
        Engine::Logging::AddSecret(settings.clientSecret);
        Engine::Logging::AddSecret(settings.serverApiToken);
        walletConfig_.APP_ID = settings.clientId;
        walletConfig_.APP_KEY = settings.clientSecret;
        walletConfig_.SERVER_API_TOKEN = settings.serverApiToken;
        walletConfig_.ETHEREUM_ADDRESS = settings.gameAccountAddress;
        // Payments are approved by the local service itself: no confirmation page in the way.
        walletConfig_.useAutoapproval = true;
        // Each environment's entry gets the local addresses, so the chosen one reaches the
        // emulator whichever it is.
        for (auto& addresses : walletConfig_.addresses) addresses = {wallet_->BaseUrl(), wallet_->ApiUrl()};
    }
    backend_ = &LocalBackend::Install(runtime);
    backend_->SetScoreVerifier(GameScoreVerifier(options.scoreVerifier));
    LocalStoreSettings storeSettings;
    storeSettings.dataFolder = options.dataFolder / "store";
    storeSettings.packageName = runtime.Config().identifier;
    store_ = &LocalStore::Install(runtime, std::move(storeSettings));
    if (!store_->Usable()) return Engine::Fail("local store: " + store_->LastError());
    // The store's key is made at its first charge; before that no receipt of this store exists and
    // every receipt is refused.
    backend_->SetReceiptVerifier([store = store_](const std::string& data, const std::string& signature) {
        // The key is looked up at each check, so one made after this point is found. The lambda
        // holds a plain pointer to the store: starting again on the same runtime replaces the
        // store, and this call then replaces the verifier too.
        return VerifyReceiptSignature(store->ExistingPublicKeyPem(), data, signature);
    });
    // An assets folder without bundles has nothing to serve.
    const std::filesystem::path bundles = Engine::Assets::Path("bundles");
    if (!std::filesystem::is_directory(bundles)) return {};
    bundles_ = std::make_unique<BundleServer>(bundles);
    if (auto served = bundles_->Start(); !served) {
        // Without a server, SampleBundleUrl() answers an empty string rather than an address
        // nobody serves.
        bundles_.reset();
        return served;
    }
    return {};
}

std::string LocalServices::SampleBundleUrl() const {
    return bundles_ ? bundles_->ManifestUrl(kSampleBundle) : std::string();
}

// Can be called repeatedly, and after a failed Start(). The backend and store are only forgotten
// here, and stay installed in the runtime.
void LocalServices::Stop() {
    if (wallet_) wallet_->Stop();
    wallet_.reset();
    bundles_.reset();
    backend_ = nullptr;
    store_ = nullptr;
}

}  // namespace Calvora::Services
