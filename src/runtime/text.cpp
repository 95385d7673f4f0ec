/*
 * Makes text fit for display by replacing control characters and invalid UTF-8 with visible
 * escapes, while valid characters pass through unchanged. Both public functions run the same loop
 * in Escape: Printable flattens line breaks and limits the length, EscapeControls keeps newlines
 * and tabs and has no limit.
 */
#include "platform/text.h"

#include <cstdio>

namespace Engine::Text {
namespace {

// Length of the valid UTF-8 sequence at `at` (no overlongs, no surrogates, at most U+10FFFF), or 0.
std::size_t SequenceLength(std::string_view text, std::size_t at, unsigned& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    std::size_t length = 0;
    unsigned minimum = 0;
    // C0 and C1 are left out because they could only start overlong forms. Example: E2 82 AC has
    // lead E2, so length 3 and starting bits 2; the two following bytes add 6 bits each, giving
    // 0x20AC.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and this check keeps the loop below
    // inside the view.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

void AppendEscape(std::string& out, const char* format, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

std::string Escape(std::string_view text, bool keepLineBreaks, std::size_t maxBytes) {
    std::string out;
    out.reserve(text.size() < maxBytes ? text.size() : maxBytes);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t before = out.size();
        const auto c = static_cast<unsigned char>(text[at]);
        std::size_t consumed = 1;
        if (c == '\n' || c == '\r' || c == '\t') {
            // A carriage return becomes a space in both modes; newline and tab survive only with
            // keepLineBreaks.
            out += keepLineBreaks && c != '\r' ? static_cast<char>(c) : ' ';
        } else if (c < 0x20 || c == 0x7F) {
            AppendEscape(out, "\\x%02x", c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            unsigned codePoint = 0;
            consumed = SequenceLength(text, at, codePoint);
            if (consumed == 0) {
                // Only the bad byte is escaped and skipped, so decoding picks up again at the very
                // next byte.
                consumed = 1;
                AppendEscape(out, "\\x%02x", c);
            } else if (codePoint <= 0x9F) {
                // U+0080 to U+009F are valid UTF-8 but still control characters.
                AppendEscape(out, "\\u%04x", codePoint);
            } else {
                out.append(text.substr(at, consumed));
            }
        }
        if (out.size() > maxBytes) {
            // The whole last piece is taken back, so no escape or character is cut in half. The
            // dots come on top of the limit: "abcd" with maxBytes 3 gives "abc...".
            out.resize(before);
            out += "...";
            return out;
        }
        at += consumed;
    }
    return out;
}

}  // namespace

std::string Printable(std::string_view text, std::size_t maxBytes) {
    return Escape(text, false, maxBytes);
}

std::string EscapeControls(std::string_view text) {
    return Escape(text, true, std::string::npos);
}

}  // namespace Engine::Text
