/*
 * Turns an address into a map of query parameters and compares its scheme with an identifier.
 * ParseURI unescapes the whole address first, then cuts it at "?", "&" and "=" into views, and
 * AddItem copies each pair into the map.
 */
#include "wallet/uri_parser.h"

#include <cctype>
#include <vector>

#include "platform/time.h"

namespace ZinnetsSDK {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The pieces are views into `text`, which must outlive them. There is always at least one, and
// empty pieces are kept: "a==b" split at "=" gives "a", "" and "b".
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        pieces.push_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return pieces;
        start = at + 1;
    }
}

void AddItem(std::map<std::string, std::string>& params, std::string_view item) {
    if (item.empty()) return;
    const std::vector<std::string_view> pieces = Split(item, '=');
    if (pieces[0].empty()) return;
    // emplace leaves an existing key untouched, which is what keeps the first value of a repeated
    // key.
    params.emplace(std::string(pieces[0]), pieces.size() > 1 ? std::string(pieces[1]) : std::string());
}

}  // namespace

std::string URIParser::UrlUnescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // Each escape yields one byte: "%41" is 4 * 16 + 1 = 65, "A". Decoded bytes are not
            // looked at again, so "%2541" becomes "%41".
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::map<std::string, std::string> URIParser::ParseURI(std::string_view escapedURL) {
    std::map<std::string, std::string> params;
    // Owns the unescaped text that the views below point into.
    const std::string url = UrlUnescape(escapedURL);
    if (url.find('?') == std::string::npos) return params;
    const std::vector<std::string_view> parts = Split(url, '?');
    if (parts.size() < 2) return params;
    const std::string_view query = parts[1];
    // The whole address decides the branch, as the wallet's pages expect; both give the same pairs
    // for a single item.
    if (url.find('&') == std::string::npos) {
        AddItem(params, query);
        return params;
    }
    for (std::string_view item : Split(query, '&')) AddItem(params, item);
    return params;
}

bool URIParser::IsDeepLink(std::string_view url, std::string_view identifier) {
    // The size test guards the index after it and demands a character beyond the identifier.
    // Checking for the colon first means "gamex:" does not match "game".
    if (identifier.empty() || url.size() <= identifier.size() || url[identifier.size()] != ':') return false;
    for (std::size_t i = 0; i < identifier.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) !=
            std::tolower(static_cast<unsigned char>(identifier[i])))
            return false;
    return true;
}

bool URIParser::IsDeepLink(std::string_view url) {
    return IsDeepLink(url, Engine::Application::Identifier());
}

}  // namespace ZinnetsSDK
