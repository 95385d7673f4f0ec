// trundlo-wallet: the local wallet service on its own.
//
//   trundlo-wallet [--port N] [--data DIR] [--grant N] [--config FILE]
//
// --data defaults to $XDG_DATA_HOME/trundlo/wallet (~/.local/share/trundlo/wallet). Without --config
// the app's credentials come from DIR/wallet-config.json, generated with random values (mode 0600)
// on the first start; the game reads the same file to talk to this wallet. Secrets are never taken
// from the command line. When ready it prints "listening on http://127.0.0.1:PORT" and runs until
// SIGINT or SIGTERM. Exit codes: 0 after a clean stop, 1 when it cannot start, 2 for bad options.
#include "services/wallet_emulator/wallet_config.h"
#include "services/wallet_emulator/wallet_emulator.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::filesystem::path DefaultDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::filesystem::path(xdg) / "trundlo" / "wallet";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "trundlo" / "wallet";
}

}  // namespace

// An exception that escapes ends the program with its message, which is what a console tool should do.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
    CLI::App app{"Local Zinnets wallet service for Trundlo"};
    int port = 0;
    std::string dataFolder;
    std::int64_t grant = 0;
    std::string configFile;
    app.add_option("--port", port, "port to listen on, 0 for any free port")->check(CLI::Range(0, 65535));
    app.add_option("--data", dataFolder, "data folder (default $XDG_DATA_HOME/trundlo/wallet)");
    auto* grantOption = app.add_option("--grant", grant, "Zinnets credited to every new guest")
                            ->check(CLI::NonNegativeNumber);
    app.add_option("--config", configFile,
                   "JSON file with app_id, app_key, server_api_token, ethereum_address")
        ->check(CLI::ExistingFile);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "trundlo-wallet: " << e.what() << "\n" << app.help();
        return 2;
    }

    Calvora::Services::WalletEmulatorSettings settings;
    settings.dataFolder = dataFolder.empty() ? DefaultDataFolder() : std::filesystem::path(dataFolder);
    settings.port = port;
    settings.log = [](std::string_view line) { std::cerr << line << "\n"; };
    std::vector<std::string> warnings;
    const Engine::Status configured =
        configFile.empty()
            ? Calvora::Services::LoadOrCreateLocalWalletConfig(settings.dataFolder, settings, &warnings)
            : Calvora::Services::LoadWalletConfig(configFile, settings, &warnings);
    for (const std::string& warning : warnings) std::cerr << "trundlo-wallet: warning: " << warning << "\n";
    if (!configured) {
        std::cerr << "trundlo-wallet: " << configured.error() << "\n";
        return 1;
    }
    if (grantOption->count() > 0) settings.guestGrant = grant;

    // Block the stop signals before any thread starts, so every thread inherits the mask and only
    // sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Calvora::Services::WalletEmulator wallet(std::move(settings));
    if (!wallet.Start()) {
        std::cerr << "trundlo-wallet: " << wallet.LastError() << "\n";
        return 1;
    }
    std::cout << "listening on " << wallet.BaseUrl() << std::endl;
    std::cerr << "trundlo-wallet: API at " << wallet.ApiUrl() << ", data in "
              << wallet.Settings().dataFolder.string() << "\n";

    int received = 0;
    sigwait(&stopSignals, &received);
    wallet.Stop();
    std::cerr << "trundlo-wallet: stopped\n";
    return 0;
}
