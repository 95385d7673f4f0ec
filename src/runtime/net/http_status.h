#pragma once
// What the client reads from a reply's head: reason phrases (and the standard ones for replies that
// carry none; HTTP/2 has no phrase on the wire) and header lines. Both are the server's text, so
// they are made printable and cut to a sane length here, before anything logs or shows them.
#include <optional>
#include <string>
#include <string_view>

namespace Engine::Http {

// The standard phrase for a status code; for an unlisted code, the phrase of its class.
std::string_view StandardReasonPhrase(long status);

inline constexpr std::size_t kMaxPhraseBytes = 100;
inline constexpr std::size_t kMaxHeaderValueBytes = 8192;

// "<status> <phrase>": the server's own phrase when it sent one (printable, at most
// kMaxPhraseBytes), else the standard phrase.
std::string StatusErrorText(long status, std::string_view serverPhrase);

// The reason phrase of a status line such as "HTTP/1.1 404 Not Found\r\n"; empty when the line
// carries none or is not a status line.
std::string ReasonPhraseOfStatusLine(std::string_view line);

struct HeaderField {
    std::string name;
    std::string value;
};
// A header line such as "Location: /next\r\n": the name as sent, the value trimmed, printable and
// at most kMaxHeaderValueBytes. Empty for a line that is no header (no colon, a name that is not a
// token, the blank line that ends the head).
std::optional<HeaderField> ParseHeaderLine(std::string_view line);

}  // namespace Engine::Http
