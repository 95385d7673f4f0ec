#include "services/wallet_emulator/wallet_config.h"

#include "services/wallet_emulator/wallet_security.h"

#include "runtime/files/private_files.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Calvora::Services {
namespace {

using nlohmann::json;

Engine::Status ReadString(const json& config, const char* key, std::string& out, bool required) {
    auto it = config.find(key);
    if (it == config.end()) {
        if (required) return Engine::Fail(std::string("\"") + key + "\" is missing");
        return {};
    }
    if (!it->is_string() || it->get<std::string>().empty())
        return Engine::Fail(std::string("\"") + key + "\" must be a non-empty string");
    out = it->get<std::string>();
    return {};
}

Engine::Status ReadAmount(const json& config, const char* key, std::int64_t& out) {
    auto it = config.find(key);
    if (it == config.end()) return {};
    if (!it->is_number_integer() || it->get<std::int64_t>() < 0)
        return Engine::Fail(std::string("\"") + key + "\" must be a whole number of at least 0");
    out = it->get<std::int64_t>();
    return {};
}

// A required string under its name, or under the name files of earlier versions used.
Engine::Status ReadRenamed(const json& config, const char* key, const char* oldKey, std::string& out,
                           const std::filesystem::path& file, std::vector<std::string>* warnings) {
    if (config.contains(key) || !config.contains(oldKey)) {
        if (config.contains(oldKey) && warnings)
            warnings->push_back(file.string() + ": \"" + oldKey + "\" is ignored; \"" + key + "\" is used");
        return ReadString(config, key, out, true);
    }
    if (warnings)
        warnings->push_back(file.string() + ": \"" + oldKey + "\" is an old name; call it \"" + key + "\"");
    return ReadString(config, oldKey, out, true);
}

// Every field; the first wrong one, in file order, is the one reported. Reads write only into
// `next`, which is dropped on a failure.
Engine::Status ReadFields(const json& config, WalletEmulatorSettings& next, const std::filesystem::path& file,
                          std::vector<std::string>* warnings) {
    for (Engine::Status read : {ReadString(config, "app_id", next.clientId, true),
                                ReadString(config, "app_key", next.clientSecret, true)})
        if (!read) return read;
    if (auto read =
            ReadRenamed(config, "server_api_token", "server_token", next.serverApiToken, file, warnings);
        !read)
        return read;
    if (auto read = ReadRenamed(config, "ethereum_address", "game_account_address", next.gameAccountAddress,
                                file, warnings);
        !read)
        return read;
    for (Engine::Status read :
         {ReadString(config, "app_name", next.appName, false),
          ReadString(config, "package_identifier", next.packageIdentifier, false),
          ReadAmount(config, "game_account_starting_balance", next.gameAccountStartingBalance),
          ReadAmount(config, "guest_grant", next.guestGrant)})
        if (!read) return read;
    return {};
}

}  // namespace

Engine::Status LoadWalletConfig(const std::filesystem::path& file, WalletEmulatorSettings& settings,
                                std::vector<std::string>* warnings) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Engine::Fail("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    const json config = json::parse(text.str(), nullptr, false);
    if (config.is_discarded() || !config.is_object())
        return Engine::Fail(file.string() + " is not a JSON object");
    WalletEmulatorSettings next = settings;
    if (auto read = ReadFields(config, next, file, warnings); !read)
        return Engine::Fail(file.string() + ": " + read.error());
    if (auto it = config.find("allow_auto_approval"); it != config.end()) {
        if (!it->is_boolean())
            return Engine::Fail(file.string() + ": \"allow_auto_approval\" must be true or false");
        next.allowAutoApproval = it->get<bool>();
    }
    if (!WalletDetail::IsAccountAddress(next.gameAccountAddress))
        return Engine::Fail(file.string() + ": \"ethereum_address\" must be 0x and 40 hex digits");
    settings = std::move(next);
    return {};
}

Engine::Status LoadOrCreateLocalWalletConfig(const std::filesystem::path& dataFolder,
                                             WalletEmulatorSettings& settings,
                                             std::vector<std::string>* warnings) {
    if (Engine::Status made = Engine::PrivateFiles::MakeFolders(dataFolder); !made) return made;
    const std::filesystem::path file = dataFolder / kLocalWalletConfigName;
    Engine::PrivateFiles::RemoveLeftovers(file);
    Engine::PrivateFiles::Tighten(file);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        const json generated{{"app_id", "trundlo-local-" + WalletDetail::RandomHex(8)},
                             {"app_key", WalletDetail::RandomHex(32)},
                             {"server_api_token", WalletDetail::RandomHex(32)},
                             {"ethereum_address", "0x" + WalletDetail::RandomHex(20)}};
        // Another process starting at the same time may win; its file is the one both then use.
        const auto written = Engine::PrivateFiles::WriteNew(file, generated.dump(2) + "\n");
        if (!written) return Engine::Fail(written.error());
    }
    return LoadWalletConfig(file, settings, warnings);
}

}  // namespace Calvora::Services
