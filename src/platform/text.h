#pragma once
// Text that came from outside (a server's reason phrase, an error body, a message in a reply) made
// safe to log or show: control characters, terminal escapes among them, cannot reach a terminal
// or a notification, and a hostile server cannot flood either.
#include <cstddef>
#include <string>
#include <string_view>

namespace Engine::Text {

inline constexpr std::size_t kServerTextLimit = 500;

// Line breaks and tabs become spaces; every other control character (C0, DEL, C1) and every byte
// that is not valid UTF-8 is written as a visible escape ("\x1b", "\u009b"). Longer results are cut
// at a character boundary to `maxBytes` with "..." appended.
std::string Printable(std::string_view text, std::size_t maxBytes = kServerTextLimit);

// The same escaping for a whole log line, which may span lines: line breaks and tabs are kept and
// nothing is cut.
std::string EscapeControls(std::string_view text);

}  // namespace Engine::Text
