/*
 * Decides whether a request address may be used. CheckAddress splits it with curl's parser,
 * accepts https for any host, and accepts http only when IsLoopbackHost recognises the host. The
 * answer is an error text, empty on success, plus a flag for plain loopback traffic.
 */
#include "runtime/net/http_address.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace Engine::Http {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reads one part of a parsed address; empty when the part is absent.
std::string Part(CURLU* url, CURLUPart what) {
    char* value = nullptr;
    if (curl_url_get(url, what, &value, 0) != CURLUE_OK || value == nullptr) return {};
    std::string text(value);
    // The string belongs to curl and must go back through curl_free, so it is copied first.
    curl_free(value);
    return text;
}

}  // namespace

bool IsLoopbackHost(std::string host) {
    host = Lower(std::move(host));
    // Brackets around an IPv6 host, as in "[::1]", must go because inet_pton rejects them.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

AddressCheck CheckAddress(const std::string& url) {
    // Parse with curl's own parser so the host judged here is the host curl would connect to.
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed) return {"out of memory parsing the address: " + url};
    if (CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK)
        return {std::string("bad address (") + curl_url_strerror(rc) + "): " + url};
    const std::string scheme = Lower(Part(parsed.get(), CURLUPART_SCHEME));
    if (scheme == "https") return {};
    if (scheme != "http") return {"unsupported scheme '" + scheme + "' (only http and https): " + url};
    if (!IsLoopbackHost(Part(parsed.get(), CURLUPART_HOST)))
        return {"plain http is allowed only to loopback hosts, use https: " + url};
    return {"", true};
}

}  // namespace Engine::Http
