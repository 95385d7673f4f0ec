#include "wallet/zinnets_config.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/json.h"
#include "platform/log.h"

namespace ZinnetsSDK {

namespace {

constexpr std::size_t kMaxConfigBytes = 1 << 20;

std::string Lower(std::string_view text) {
    std::string out;
    for (char c : text) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// An address as the client will join paths to it: http(s), no whitespace, no trailing "/".
bool NormalizeAddress(std::string& address, const std::string& name, std::string& error) {
    while (!address.empty() && address.back() == '/') address.pop_back();
    if (address.empty()) return true;
    const std::string lower = Lower(address);
    const bool web = lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0;
    bool clean = true;
    for (unsigned char c : address) clean = clean && c > ' ' && c != 0x7f;
    if (!web || !clean) {
        error = name + " is not an http(s) address";
        return false;
    }
    return true;
}

std::optional<bool> ParseFlag(std::string_view text) {
    const std::string lower = Lower(text);
    if (lower == "true" || lower == "1" || lower == "yes") return true;
    if (lower == "false" || lower == "0" || lower == "no") return false;
    return std::nullopt;
}

std::string EnvironmentUpper(int index) {
    std::string name(EnvironmentName(static_cast<Environment>(index)));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

bool ZinnetsConfig::ApplyJson(std::string_view json, std::string& error) {
    std::string problem;
    std::optional<Engine::Json::Value> root = Engine::Json::Value::Parse(json, &problem);
    if (!root) {
        error = "wallet config is " + problem;
        return false;
    }
    if (!root->IsObject()) {
        error = "wallet config is not a JSON object";
        return false;
    }
    for (const std::string& key : root->Keys()) {
        static const char* const kKnown[] = {"environment",      "app_id",           "app_key",
                                             "server_api_token", "ethereum_address", "use_autoapproval",
                                             "addresses"};
        bool known = !key.empty() && key[0] == '_';
        for (const char* k : kKnown) known = known || key == k;
        if (!known) {
            error = "wallet config has an unknown key \"" + key + "\"";
            return false;
        }
    }
    ZinnetsConfig next = *this;
    Engine::Json::FieldReader fields(*root, "wallet config");
    fields.Read("app_id", next.APP_ID)
        .Read("app_key", next.APP_KEY)
        .Read("server_api_token", next.SERVER_API_TOKEN)
        .Read("ethereum_address", next.ETHEREUM_ADDRESS)
        .Read("use_autoapproval", next.useAutoapproval);
    if (std::optional<Engine::Json::Value> env = root->Get("environment"); env && fields.Ok()) {
        std::optional<Environment> chosen;
        if (auto name = env->AsString()) chosen = EnvironmentFromName(*name);
        if (auto number = env->AsInteger(); number && *number >= 0 && *number < kEnvironmentCount)
            chosen = static_cast<Environment>(*number);
        if (!chosen)
            fields.Fail("\"environment\" of wallet config is not sandbox, development or production");
        else
            next.environment = *chosen;
    }
    if (std::optional<Engine::Json::Value> addresses = root->Get("addresses"); addresses && fields.Ok()) {
        Engine::Json::FieldReader byEnvironment(*addresses, "\"addresses\" of wallet config");
        for (const std::string& key : addresses->Keys())
            if (key != "sandbox" && key != "development" && key != "production")
                byEnvironment.Fail("\"addresses\" of wallet config has an unknown environment \"" + key +
                                   "\"");
        for (int i = 0; i < kEnvironmentCount && byEnvironment.Ok(); ++i) {
            const std::string name(EnvironmentName(static_cast<Environment>(i)));
            std::optional<Engine::Json::Value> pair = addresses->Get(name);
            if (!pair) continue;
            Engine::Json::FieldReader urls(*pair, "addresses." + name);
            urls.Read("site", next.addresses[i].site).Read("api", next.addresses[i].api);
            for (const std::string& key : pair->Keys())
                if (key != "site" && key != "api")
                    urls.Fail("addresses." + name + " has an unknown key \"" + key + "\"");
            if (!urls.Ok()) byEnvironment.Fail(urls.Error());
            std::string bad;
            if (byEnvironment.Ok() &&
                (!NormalizeAddress(next.addresses[i].site, "addresses." + name + ".site", bad) ||
                 !NormalizeAddress(next.addresses[i].api, "addresses." + name + ".api", bad)))
                byEnvironment.Fail(bad);
        }
        if (!byEnvironment.Ok()) fields.Fail(byEnvironment.Error());
    }
    if (!fields.Ok()) {
        error = fields.Error();
        return false;
    }
    *this = std::move(next);
    return true;
}

bool ZinnetsConfig::ApplyFile(const std::filesystem::path& file, std::string& error) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "wallet config " + file.string() + " is not a readable file";
        return false;
    }
    if (static_cast<std::size_t>(info.st_size) > kMaxConfigBytes) {
        error = "wallet config " + file.string() + " is larger than 1 MiB";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) {
        error = "wallet config " + file.string() + " could not be read";
        return false;
    }
    const std::string before = APP_KEY + SERVER_API_TOKEN;
    std::string problem;
    if (!ApplyJson(text.str(), problem)) {
        error = problem + " (" + file.string() + ")";
        return false;
    }
    if (APP_KEY + SERVER_API_TOKEN != before && (info.st_mode & 077) != 0)
        Engine::Debug::LogWarning("Wallet config " + file.string() +
                                  " holds secrets and other users may read it; make it mode 0600");
    return true;
}

bool ZinnetsConfig::ApplyEnvironment(const GetEnv& getenv, std::string& error) {
    auto get = [&](const std::string& name) -> std::optional<std::string> {
        const char* value = getenv(name.c_str());
        if (!value || !*value) return std::nullopt;
        return std::string(value);
    };
    ZinnetsConfig next = *this;
    if (auto v = get("ZINNETS_APP_ID")) next.APP_ID = *v;
    if (auto v = get("ZINNETS_APP_KEY")) next.APP_KEY = *v;
    if (auto v = get("ZINNETS_SERVER_API_TOKEN")) next.SERVER_API_TOKEN = *v;
    if (auto v = get("ZINNETS_ETHEREUM_ADDRESS")) next.ETHEREUM_ADDRESS = *v;
    if (auto v = get("ZINNETS_ENVIRONMENT")) {
        std::optional<Environment> chosen = EnvironmentFromName(*v);
        if (!chosen) {
            error = "ZINNETS_ENVIRONMENT is not sandbox, development or production";
            return false;
        }
        next.environment = *chosen;
    }
    if (auto v = get("ZINNETS_USE_AUTOAPPROVAL")) {
        std::optional<bool> flag = ParseFlag(*v);
        if (!flag) {
            error = "ZINNETS_USE_AUTOAPPROVAL is not true or false";
            return false;
        }
        next.useAutoapproval = *flag;
    }
    for (int i = 0; i < kEnvironmentCount; ++i) {
        const std::string prefix = "ZINNETS_" + EnvironmentUpper(i);
        for (auto [suffix, target] : {std::pair{"_SITE_URL", &next.addresses[i].site},
                                      std::pair{"_API_URL", &next.addresses[i].api}}) {
            const std::string name = prefix + suffix;
            if (auto v = get(name)) {
                *target = *v;
                if (!NormalizeAddress(*target, name, error)) return false;
            }
        }
    }
    *this = std::move(next);
    return true;
}

std::optional<ZinnetsConfig> ZinnetsConfig::Load(const std::filesystem::path& file, const GetEnv& getenv,
                                                 std::string& error) {
    ZinnetsConfig config;
    if (!file.empty() && !config.ApplyFile(file, error)) return std::nullopt;
    if (!config.ApplyEnvironment(getenv, error)) return std::nullopt;
    return config;
}

std::optional<ZinnetsConfig> ZinnetsConfig::Load(const std::filesystem::path& file, std::string& error) {
    return Load(
        file, [](const char* name) -> const char* { return std::getenv(name); }, error);
}

}  // namespace ZinnetsSDK
