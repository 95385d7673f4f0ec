#pragma once
// Reason phrases for replies that carry none (HTTP/2 has no phrase on the wire).
#include <string>
#include <string_view>

namespace Engine::Http {

// The standard phrase for a status code; for an unlisted code, the phrase of its class.
std::string_view StandardReasonPhrase(long status);

// "<status> <phrase>": the server's own phrase when it sent one, else the standard phrase.
std::string StatusErrorText(long status, std::string_view serverPhrase);

// The reason phrase of a status line such as "HTTP/1.1 404 Not Found\r\n"; empty when the line
// carries none or is not a status line.
std::string ReasonPhraseOfStatusLine(std::string_view line);

}  // namespace Engine::Http
