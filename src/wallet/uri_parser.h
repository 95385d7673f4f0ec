#pragma once
// Reads the parameters of a deep link and recognises the game's own deep-link scheme.
#include <map>
#include <string>
#include <string_view>

namespace ZinnetsSDK {

class URIParser {
public:
    // The query parameters of an address, after URL-unescaping the whole address (percent escapes
    // as UTF-8 bytes, "+" as a space), so an escaped "&" or "=" inside a value splits it. The query
    // is the text between the first and the second "?"; without a "?" the map is empty. Each item
    // is split at "=": the first piece is the key, the second the value, later pieces are dropped.
    // Choices of this client:
    //   - an item without "=" is a key with an empty value ("?cancel" gives {"cancel": ""});
    //   - empty items and items with an empty key are skipped;
    //   - a key that occurs again keeps its first value, so an appended duplicate cannot override
    //     what the wallet put first;
    //   - a malformed escape ("%zz", a trailing "%") stays as written.
    // Any input is accepted; nothing throws.
    static std::map<std::string, std::string> ParseURI(std::string_view escapedURL);

    // True when the address's scheme is the application's package identifier (compared without
    // case, as schemes are), i.e. the address starts with "<identifier>:".
    static bool IsDeepLink(std::string_view url);
    static bool IsDeepLink(std::string_view url, std::string_view identifier);

    // Percent escapes decoded, "+" read as a space.
    static std::string UrlUnescape(std::string_view text);
};

}  // namespace ZinnetsSDK
