/*
 * Collects the values of credential parameters from an address and hands them to the log's masking
 * filter. One address gets three passes: its text as written, its unescaped form, and the
 * parameters as ParseURI reads them, since each pass may cut a value differently.
 */
#include "wallet/masking.h"

#include <array>
#include <string>

#include "platform/log.h"
#include "wallet/uri_parser.h"

namespace ZinnetsSDK {

namespace {
constexpr std::array<std::string_view, 6> kCredentialKeys = {"code",    "token",         "firebase_token",
                                                             "app_key", "refresh_token", "access_token"};

bool IsCredentialKey(std::string_view key) {
    for (std::string_view k : kCredentialKeys)
        if (key == k) return true;
    return false;
}

// The raw items of the query, not unescaped, so the address as logged is masked too.
void RegisterRaw(std::string_view url) {
    const std::size_t question = url.find('?');
    if (question == std::string_view::npos) return;
    std::string_view query = url.substr(question + 1);
    while (!query.empty()) {
        // A later "?" or a "#" also starts a new item, so "?a=1#token=x" still yields "token".
        const std::size_t amp = query.find_first_of("&?#");
        const std::string_view item = query.substr(0, amp);
        const std::size_t eq = item.find('=');
        // The value runs on past further "=" signs: "token=ab==" registers "ab==", where ParseURI
        // keeps only "ab".
        if (eq != std::string_view::npos && IsCredentialKey(item.substr(0, eq)))
            Engine::Logging::AddSecret(item.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
}
}  // namespace

void RegisterUrlSecrets(std::string_view url) {
    RegisterRaw(url);
    RegisterRaw(URIParser::UrlUnescape(url));
    for (const auto& [key, value] : URIParser::ParseURI(url))
        if (IsCredentialKey(key)) Engine::Logging::AddSecret(value);
}

}  // namespace ZinnetsSDK
