#pragma once
// Where ZinnetsInit's settings come from: a JSON file, then ZINNETS_* environment variables, which
// win. Never from the command line, where other users of the machine could read the secrets.
//
// File (every key optional; keys starting with "_" are comments, any other unknown key is an error):
//   {
//     "environment": "production",          // "sandbox" | "development" | "production" | 0..2
//     "app_id": "...", "app_key": "...", "server_api_token": "...", "ethereum_address": "0x...",
//     "use_autoapproval": false,
//     "app_name", "package_identifier", "game_account_starting_balance", "guest_grant",
//     "allow_auto_approval": the local wallet service's settings (one file serves both); ignored here
//     "addresses": {
//       "sandbox":     {"site": "https://...", "api": "https://.../v1"},
//       "development": {"site": "...", "api": "..."},
//       "production":  {"site": "...", "api": "..."}
//     }
//   }
// Environment: ZINNETS_ENVIRONMENT, ZINNETS_APP_ID, ZINNETS_APP_KEY, ZINNETS_SERVER_API_TOKEN,
// ZINNETS_ETHEREUM_ADDRESS, ZINNETS_USE_AUTOAPPROVAL (true/false/1/0), and
// ZINNETS_<SANDBOX|DEVELOPMENT|PRODUCTION>_<SITE|API>_URL. An empty variable counts as unset.
// ZINNETS_CONFIG names the file for programs that take no --config.
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "wallet/environment.h"

namespace ZinnetsSDK {

// The two base addresses of one environment: the web site of the wallet's pages and its REST API
// (whose path is "/v1"). No trailing "/".
struct WalletAddresses {
    std::string site;
    std::string api;
};

struct ZinnetsConfig {
    std::string APP_ID;
    std::string APP_KEY;
    std::string SERVER_API_TOKEN;
    std::string ETHEREUM_ADDRESS;
    Environment environment = Environment::production;
    bool useAutoapproval = false;
    std::array<WalletAddresses, kEnvironmentCount> addresses;

    using GetEnv = std::function<const char*(const char* name)>;

    // Applies what the file holds. Fails, with the reason, for a missing or unreadable file, text
    // that is not a JSON object, an unknown key, a value of the wrong kind, or an address that is not
    // http(s), and then changes nothing. A file holding a secret that others may read gets a warning.
    Engine::Status ApplyFile(const std::filesystem::path& file);
    Engine::Status ApplyJson(std::string_view json);
    // The same, naming the text `name` in the reason ("<name>: addresses.production.site: expected
    // an http(s) address, found ...").
    Engine::Status ApplyText(const std::string& name, std::string_view json);
    Engine::Status ApplyEnvironment(const GetEnv& getenv);

    // Defaults, then the file (when not empty), then the process environment.
    static Engine::Result<ZinnetsConfig> Load(const std::filesystem::path& file);
    static Engine::Result<ZinnetsConfig> Load(const std::filesystem::path& file, const GetEnv& getenv);
};

}  // namespace ZinnetsSDK
