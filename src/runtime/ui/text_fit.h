#pragma once
// Fitting a label into its rect: lines broken at spaces, the size lowered step by step down to a
// floor until the lines fit, and a word that cannot fit a line even at the floor (a transaction
// hash, an e-mail address) shortened in the middle, so both of its ends stay readable.
#include <functional>
#include <string>
#include <string_view>

namespace Engine::UI {

struct TextMetrics {
    // The advance of one line (inline sprite tags not included) at a size, in pixels.
    std::function<float(std::string_view line, float px)> lineWidth;
    // The distance from one line to the next at a size.
    std::function<float(float px)> lineSpacing;
};

struct FittedText {
    std::string lines;  // the text with a '\n' wherever a line ends
    float px = 0;       // the size it fits at
    float width = 0;    // of the widest line
    float height = 0;   // of all lines
};

// <sprite name="X"> tags count as one square of the text's size and are never split.
FittedText FitText(const TextMetrics& metrics, std::string_view text, float width, float height, float px,
                   float minPx);

// The word shortened to at most `width` with "…" in place of its middle; unchanged when it fits.
std::string ShortenMiddle(const TextMetrics& metrics, std::string_view word, float width, float px);

// A one-line field too narrow for its text: the part ending at the caret that fits, after "…"
// (as typing scrolls a field), with what follows the caret as far as it fits. `caret` is a byte
// offset into `line`; the result's caret offset is written back to it.
std::string FitFieldLine(const TextMetrics& metrics, std::string_view line, std::size_t& caret, float width,
                         float px);

// The width of a line with its inline sprite tags.
float MarkedLineWidth(const TextMetrics& metrics, std::string_view line, float px);

}  // namespace Engine::UI
