#pragma once
// The registered app of a local wallet, read from a JSON file of the same shape as the wallet
// client's settings, so one file can serve both:
//
//   {"app_id": "...", "app_key": "...", "server_api_token": "...", "ethereum_address": "0x...",
//    "app_name": "...", "package_identifier": "...", "game_account_starting_balance": 1000000,
//    "guest_grant": 500, "allow_auto_approval": true}
//
// The first four are required; the rest keep the settings' values when absent. The client's own
// keys ("environment", "use_autoapproval", "addresses") are left to it. Files of earlier versions
// named the token and the address "server_token" and "game_account_address": those names still
// work, with a warning. Secrets live in such a file, never on a command line.
#include "services/wallet_emulator/wallet_emulator.h"

#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace Calvora::Services {

// The file name of the generated local-play config inside a wallet data folder.
inline constexpr const char* kLocalWalletConfigName = "wallet-config.json";

// Applies the file to `settings`. Fails, with the reason and `settings` as they were, when it cannot
// be read or a field is missing or of the wrong type. Old key names add a line to `warnings`.
Engine::Status LoadWalletConfig(const std::filesystem::path& file, WalletEmulatorSettings& settings,
                                std::vector<std::string>* warnings = nullptr);

// Local play: applies dataFolder/wallet-config.json, first generating it (random credentials and a
// random game account address, mode 0600, folder made 0700 if missing) when it does not exist. Later
// starts read the same file, so the game's stored tokens stay valid.
Engine::Status LoadOrCreateLocalWalletConfig(const std::filesystem::path& dataFolder,
                                             WalletEmulatorSettings& settings,
                                             std::vector<std::string>* warnings = nullptr);

}  // namespace Calvora::Services
