// A reply's head is the server's text: every status line and header line must read without harm,
// and what comes out is printable and bounded, whatever came in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "runtime/net/http_status.h"

namespace {

// No C0 control, no DEL, no C1 control encoded as UTF-8 may be left.
void CheckPrintable(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) __builtin_trap();
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Engine::Http;
    const std::string_view head(reinterpret_cast<const char*>(data), size);
    // The first two bytes choose a status, as the transfer would know it from the status line.
    const long status = size >= 2 ? 100 + (data[0] * 256 + data[1]) % 500 : 200;
    std::size_t at = 0;
    while (at <= head.size()) {
        const std::size_t end = head.find('\n', at);
        const std::string_view line =
            head.substr(at, end == std::string_view::npos ? std::string_view::npos : end + 1 - at);
        const std::string phrase = ReasonPhraseOfStatusLine(line);
        const std::string error = StatusErrorText(status, phrase);
        CheckPrintable(error);
        if (error.size() > 4 + kMaxPhraseBytes + 3 + 40) __builtin_trap();
        if (error.rfind(std::to_string(status) + " ", 0) != 0) __builtin_trap();
        if (const auto field = ParseHeaderLine(line)) {
            if (field->name.empty() || field->name.size() > line.size()) __builtin_trap();
            CheckPrintable(field->value);
            if (field->value.size() > kMaxHeaderValueBytes + 3) __builtin_trap();
        }
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    const std::string shown = Engine::Text::Printable(head, 64);
    CheckPrintable(shown);
    if (shown.size() > 64 + 3) __builtin_trap();
    const std::string logged = Engine::Text::EscapeControls(head);
    for (char c : logged)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7F) __builtin_trap();
    return 0;
}
