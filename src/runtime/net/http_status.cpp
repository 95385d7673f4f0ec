/*
 * Turns the head of an HTTP reply into strings fit to log or show. Nothing here keeps state: the
 * status line and the header lines are parsed one at a time into owned strings, so the caller's
 * buffer may be reused afterwards. The phrase cut from a status line is only trimmed;
 * StatusErrorText is the step that makes it printable, bounds it and falls back to the standard
 * phrase when nothing is left.
 */
#include "runtime/net/http_status.h"

#include <cctype>

#include "platform/text.h"

namespace Engine::Http {
namespace {

// Spelled out instead of using std::isspace, so the answer does not depend on the locale; vertical
// tab and form feed do not count.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Narrows the view without copying, so the result points into the caller's text and must not
// outlive it. Text of blanks alone comes back empty.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The characters of a header name (an HTTP token).
bool IsTokenChar(char c) {
    // std::isalnum is undefined for negative values, which bytes above 127 become where char is
    // signed; hence the cast.
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    for (char allowed : std::string_view("!#$%&'*+-.^_`|~"))
        if (c == allowed) return true;
    return false;
}

}  // namespace

std::string_view StandardReasonPhrase(long status) {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non-Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Content Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Content";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 425:
            return "Too Early";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        default:
            break;
    }
    // Integer division leaves the class: 499 / 100 is 4, "Client Error". Codes such as 99 (0), 600
    // (6) or negative ones match no class.
    switch (status / 100) {
        case 1:
            return "Informational";
        case 2:
            return "Success";
        case 3:
            return "Redirection";
        case 4:
            return "Client Error";
        case 5:
            return "Server Error";
        default:
            return "Unknown Status";
    }
}

std::string StatusErrorText(long status, std::string_view serverPhrase) {
    // Trimmed first, so that surrounding blanks do not use up the byte limit.
    std::string phrase = Text::Printable(Trim(serverPhrase), kMaxPhraseBytes);
    // Trimmed again, as the cleaned and shortened text may be blank or end in a blank. Status 404
    // with an empty phrase gives "404 Not Found".
    if (Trim(phrase).empty()) phrase = StandardReasonPhrase(status);
    return std::to_string(status) + ' ' + std::string(Trim(phrase));
}

std::string ReasonPhraseOfStatusLine(std::string_view line) {
    // "HTTP/<version> <3 digits>[ <phrase>]"
    if (line.substr(0, 5) != "HTTP/") return {};
    // In "HTTP/1.1 404 Not Found\r\n" the space is at 8, the digits start at 9 and end before 12,
    // and the rest is trimmed to "Not Found".
    std::size_t at = line.find(' ');
    if (at == std::string_view::npos) return {};
    while (at < line.size() && line[at] == ' ') ++at;
    std::size_t digits = 0;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
        ++at;
        ++digits;
    }
    if (digits != 3) return {};
    // The index is at most the line's size here, so substr cannot throw; "HTTP/2 200" leaves an
    // empty phrase.
    return std::string(Trim(line.substr(at)));
}

std::optional<HeaderField> ParseHeaderLine(std::string_view line) {
    // The first colon splits the line, so a value may hold more of them: "Host: a:80" gives "Host"
    // and "a:80".
    const std::size_t colon = line.find(':');
    // A colon at 0 means an empty name, which also turns away HTTP/2 pseudo-headers such as
    // ":status".
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    // The name is not trimmed beforehand, so a blank before the colon or at the start of the line
    // rejects the whole line.
    for (char c : name)
        if (!IsTokenChar(c)) return std::nullopt;
    return HeaderField{std::string(name),
                       Text::Printable(Trim(line.substr(colon + 1)), kMaxHeaderValueBytes)};
}

}  // namespace Engine::Http
