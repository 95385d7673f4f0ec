/*
 * Builds the wallet client's settings in layers, each able to override the one before it. Load
 * starts from a default ZinnetsConfig, runs ApplyFile when a path is given, then ApplyEnvironment.
 * ApplyFile and ApplyJson both end in ApplyText, which does the parsing and checking. ApplyText
 * and ApplyEnvironment fill a copy and move it over the object only once everything has passed, so
 * a failed call leaves the earlier settings whole.
 */
#include "wallet/zinnets_config.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/json_reader.h"
#include "platform/log.h"

namespace ZinnetsSDK {

namespace {

constexpr std::size_t kMaxConfigBytes = 1 << 20;

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char holding a non-ASCII byte can be.
std::string Lower(std::string_view text) {
    std::string out;
    for (char c : text) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// A value from outside as problem texts show it: quoted, control characters escaped.
std::string Quoted(const std::string& value) {
    return Engine::Json::Value::String(value).Dump();
}

// An address as the client will join paths to it: http(s), no whitespace, no trailing "/".
Engine::Status NormalizeAddress(std::string& address, const std::string& name) {
    // Kept so the message shows the text as it was given, before slashes are stripped from it.
    const std::string given = address;
    while (!address.empty() && address.back() == '/') address.pop_back();
    if (address.empty()) return {};
    const std::string lower = Lower(address);
    const bool web = lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0;
    bool clean = true;
    // Reading bytes as unsigned lets those above 0x7f pass; as signed chars they would compare
    // below the space and be refused.
    for (unsigned char c : address) clean = clean && c > ' ' && c != 0x7f;
    if (!web || !clean) return Engine::Fail(name + ": expected an http(s) address, found " + Quoted(given));
    return {};
}

// An empty optional means the text is neither yes nor no, so the caller can refuse it instead of
// taking it for false. Case is ignored, but surrounding blanks are not: " true" is refused.
std::optional<bool> ParseFlag(std::string_view text) {
    const std::string lower = Lower(text);
    if (lower == "true" || lower == "1" || lower == "yes") return true;
    if (lower == "false" || lower == "0" || lower == "no") return false;
    return std::nullopt;
}

// The index must lie in 0 to kEnvironmentCount - 1, since the cast is not checked.
std::string EnvironmentUpper(int index) {
    std::string name(EnvironmentName(static_cast<Environment>(index)));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

Engine::Status ZinnetsConfig::ApplyJson(std::string_view json) {
    return ApplyText("wallet config", json);
}

// Problems are collected in the document as the keys are walked, and the outcome is decided once
// at the end.
Engine::Status ZinnetsConfig::ApplyText(const std::string& name, std::string_view json) {
    using Engine::Json::Node;
    Engine::Json::Document file = Engine::Json::Document::Parse(name, json);
    const Node root = file.Root();
    for (const std::string& key : root.Keys()) {
        // The last five are the local wallet service's, which reads the same file; the client
        // leaves them alone.
        static const char* const kKnown[] = {"environment",
                                             "app_id",
                                             "app_key",
                                             "server_api_token",
                                             "ethereum_address",
                                             "use_autoapproval",
                                             "addresses",
                                             "app_name",
                                             "package_identifier",
                                             "game_account_starting_balance",
                                             "guest_grant",
                                             "allow_auto_approval"};
        bool known = !key.empty() && key[0] == '_';
        for (const char* k : kKnown) known = known || key == k;
        if (!known)
            file.Refuse(
                root[key].Problem("one of the settings environment, app_id, app_key, server_api_token, "
                                  "ethereum_address, use_autoapproval, addresses (unknown key \"" +
                                  key + "\")"));
    }
    // Starts from the current values, so settings from an earlier layer carry over where this text
    // has none.
    ZinnetsConfig next = *this;
    file.Setting(root["app_id"], next.APP_ID);
    file.Setting(root["app_key"], next.APP_KEY);
    file.Setting(root["server_api_token"], next.SERVER_API_TOKEN);
    file.Setting(root["ethereum_address"], next.ETHEREUM_ADDRESS);
    file.Setting(root["use_autoapproval"], next.useAutoapproval);
    if (const Node env = root["environment"]; env.Present()) {
        std::optional<Environment> chosen;
        if (auto text = env.String()) chosen = EnvironmentFromName(*text);
        // The number is the enum's own value, which is also the index into addresses, so the range
        // check keeps both valid.
        if (auto number = env.Int(Engine::Json::Range::Between(0, kEnvironmentCount - 1)))
            chosen = static_cast<Environment>(*number);
        if (!chosen)
            file.Refuse(env.Problem("sandbox, development or production (or 0 to 2)"));
        else
            next.environment = *chosen;
    }
    if (const Node perEnvironment = root["addresses"]; file.Section(perEnvironment)) {
        // The loop further down looks up only the known environment names, so a misspelt one would
        // be dropped silently if it were not refused here.
        for (const std::string& key : perEnvironment.Keys())
            if (key != "sandbox" && key != "development" && key != "production")
                file.Refuse(
                    perEnvironment[key].Problem("the addresses of sandbox, development or production "
                                                "(unknown environment \"" +
                                                key + "\")"));
        for (int i = 0; i < kEnvironmentCount; ++i) {
            const Node pair = perEnvironment[std::string(EnvironmentName(static_cast<Environment>(i)))];
            if (!file.Section(pair)) continue;
            for (const std::string& key : pair.Keys())
                if (key != "site" && key != "api")
                    file.Refuse(pair[key].Problem("only \"site\" and \"api\" (unknown key \"" + key + "\")"));
            // The targets point into the copy, so even an address that is refused never reaches
            // the live settings.
            for (auto [key, target] :
                 {std::pair{"site", &next.addresses[i].site}, std::pair{"api", &next.addresses[i].api}}) {
                file.Setting(pair[key], *target);
                // Checked only when the key is present, so an address inherited from an earlier
                // layer is not blamed on this text.
                if (pair[key].Present() && !NormalizeAddress(*target, key))
                    file.Refuse(pair[key].Problem("an http(s) address"));
            }
        }
    }
    // Only the first problem is reported, even when several were found.
    if (file.Refused()) return Engine::Fail(file.Refusals().front());
    *this = std::move(next);
    return {};
}

Engine::Status ZinnetsConfig::ApplyFile(const std::filesystem::path& file) {
    struct stat info {};
    // Requiring a regular file turns away directories, and also pipes, which could block the read.
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return Engine::Fail("wallet config " + file.string() + " is not a readable file");
    // Tested before reading, so an oversized file is never loaded. Exactly 1048576 bytes still
    // passes.
    if (static_cast<std::size_t>(info.st_size) > kMaxConfigBytes)
        return Engine::Fail("wallet config " + file.string() + " is larger than 1 MiB");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A failed open shows up here, because it sets the stream's fail bit without the end-of-file
    // bit. An empty file is no read error; its empty text goes on to ApplyText.
    if (!in.good() && !in.eof()) return Engine::Fail("wallet config " + file.string() + " could not be read");
    // Compared again after applying, so the permission warning appears only when this file changed
    // one of the two secrets.
    const std::string before = APP_KEY + SERVER_API_TOKEN;
    if (Engine::Status applied = ApplyText(file.string(), text.str()); !applied) return applied;
    // The mask covers every group and other bit: mode 0644 leaves 044 and warns, 0600 leaves 0 and
    // does not.
    if (APP_KEY + SERVER_API_TOKEN != before && (info.st_mode & 077) != 0)
        Engine::Debug::LogWarning("Wallet config " + file.string() +
                                  " holds secrets and other users may read it; make it mode 0600");
    return {};
}

Engine::Status ZinnetsConfig::ApplyEnvironment(const GetEnv& getenv) {
    // Copies the value at once, so nothing depends on how long the looked-up pointer stays valid.
    // Since an empty variable reads as unset, it cannot clear a value the file has set.
    auto get = [&](const std::string& name) -> std::optional<std::string> {
        const char* value = getenv(name.c_str());
        if (!value || !*value) return std::nullopt;
        return std::string(value);
    };
    // Every early return below drops this copy, so one bad variable discards the good ones read
    // before it.
    ZinnetsConfig next = *this;
    if (auto v = get("ZINNETS_APP_ID")) next.APP_ID = *v;
    if (auto v = get("ZINNETS_APP_KEY")) next.APP_KEY = *v;
    if (auto v = get("ZINNETS_SERVER_API_TOKEN")) next.SERVER_API_TOKEN = *v;
    if (auto v = get("ZINNETS_ETHEREUM_ADDRESS")) next.ETHEREUM_ADDRESS = *v;
    if (auto v = get("ZINNETS_ENVIRONMENT")) {
        std::optional<Environment> chosen = EnvironmentFromName(*v);
        if (!chosen)
            return Engine::Fail("ZINNETS_ENVIRONMENT: expected sandbox, development or production, found " +
                                Quoted(*v));
        next.environment = *chosen;
    }
    if (auto v = get("ZINNETS_USE_AUTOAPPROVAL")) {
        std::optional<bool> flag = ParseFlag(*v);
        if (!flag)
            return Engine::Fail(
                "ZINNETS_USE_AUTOAPPROVAL: expected true or false (or 1, 0, yes, no), found " + Quoted(*v));
        next.useAutoapproval = *flag;
    }
    for (int i = 0; i < kEnvironmentCount; ++i) {
        const std::string prefix = "ZINNETS_" + EnvironmentUpper(i);
        for (auto [suffix, target] : {std::pair{"_SITE_URL", &next.addresses[i].site},
                                      std::pair{"_API_URL", &next.addresses[i].api}}) {
            const std::string name = prefix + suffix;
            if (auto v = get(name)) {
                *target = *v;
                if (Engine::Status address = NormalizeAddress(*target, name); !address) return address;
            }
        }
    }
    *this = std::move(next);
    return {};
}

// The order gives the environment the last word. An empty path skips the file but still applies
// the environment.
Engine::Result<ZinnetsConfig> ZinnetsConfig::Load(const std::filesystem::path& file, const GetEnv& getenv) {
    ZinnetsConfig config;
    if (!file.empty())
        if (Engine::Status applied = config.ApplyFile(file); !applied) return Engine::Fail(applied.error());
    if (Engine::Status applied = config.ApplyEnvironment(getenv); !applied)
        return Engine::Fail(applied.error());
    return config;
}

// Supplies the process environment as the lookup; the other overload accepts any function of that
// shape.
Engine::Result<ZinnetsConfig> ZinnetsConfig::Load(const std::filesystem::path& file) {
    return Load(file, [](const char* name) -> const char* { return std::getenv(name); });
}

}  // namespace ZinnetsSDK
