// Deep-link addresses come from wallet pages and the platform: any bytes must parse without harm.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wallet/uri_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, value] : ZinnetsSDK::URIParser::ParseURI(url)) {
        // Every pair the parser returns has a key; the value is at most the rest of the address.
        if (key.empty() || key.size() + value.size() > size) __builtin_trap();
    }
    ZinnetsSDK::URIParser::IsDeepLink(url, "com.calvora.trundlo");
    if (ZinnetsSDK::URIParser::UrlUnescape(url).size() > size) __builtin_trap();
    return 0;
}
