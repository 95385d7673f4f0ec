#include "runtime/ui/text_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Engine::UI {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …
// Each try lowers the size by this share.
constexpr float kShrinkStep = 0.92f;
// Rounding in the font's advances must not break a line that fits.
constexpr float kSlack = 0.5f;

bool HasSprite(std::string_view s) {
    return s.find("<sprite") != std::string_view::npos;
}

// Words of a paragraph: runs between spaces, a sprite tag (which holds a space) kept whole.
std::vector<std::string_view> Words(std::string_view paragraph) {
    std::vector<std::string_view> words;
    std::size_t start = 0, i = 0;
    while (i < paragraph.size()) {
        if (paragraph.compare(i, 7, "<sprite") == 0) {
            const auto close = paragraph.find('>', i);
            i = close == std::string_view::npos ? paragraph.size() : close + 1;
            continue;
        }
        if (paragraph[i] == ' ') {
            if (i > start) words.push_back(paragraph.substr(start, i - start));
            start = ++i;
            continue;
        }
        ++i;
    }
    if (start < paragraph.size()) words.push_back(paragraph.substr(start));
    return words;
}

// Byte offsets where UTF-8 code points begin, and the end.
std::vector<std::size_t> CodePoints(std::string_view s) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) at.push_back(i);
    at.push_back(s.size());
    return at;
}

// The line cut at its end with "…" so that it fits.
std::string ShortenEnd(const TextMetrics& m, std::string_view line, float width, float px) {
    if (MarkedLineWidth(m, line, px) <= width + kSlack) return std::string(line);
    const std::vector<std::size_t> at = CodePoints(line);
    std::size_t keep = at.size() - 1;
    std::string out;
    while (keep > 0) {
        --keep;
        out.assign(line.substr(0, at[keep]));
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += kEllipsis;
        if (!HasSprite(out) && m.lineWidth(out, px) <= width + kSlack) return out;
    }
    return std::string(kEllipsis);
}

struct Wrapped {
    std::vector<std::string> lines;
    bool overflows = false;  // a line is too wide, or the lines too many
    float widest = 0;
};

// Breaks the text into lines at this size. A word wider than a line even at the floor size is
// shortened in the middle here, so such words never make the text shrink; with `force` every
// word too wide is, and lines past the height are dropped.
Wrapped Wrap(const TextMetrics& m, std::string_view text, float width, float height, float px, float minPx,
             bool force) {
    Wrapped out;
    std::string line, candidate;
    for (std::size_t start = 0;;) {
        const auto nl = text.find('\n', start);
        const std::string_view paragraph =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        line.clear();
        for (std::string_view word : Words(paragraph)) {
            std::string piece(word);
            if (MarkedLineWidth(m, piece, px) > width + kSlack && !HasSprite(piece) &&
                (force || m.lineWidth(piece, minPx) > width + kSlack))
                piece = ShortenMiddle(m, piece, width, px);
            candidate = line.empty() ? piece : line + " " + piece;
            if (line.empty() || MarkedLineWidth(m, candidate, px) <= width + kSlack) {
                line = std::move(candidate);
            } else {
                out.lines.push_back(line);
                line = std::move(piece);
            }
        }
        out.lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    const float spacing = m.lineSpacing(px);
    if (force && spacing > 0) {
        const auto fitting =
            static_cast<std::size_t>(std::max(1.0f, std::floor((height + kSlack) / spacing)));
        if (out.lines.size() > fitting) {
            out.lines.resize(fitting);
            out.lines.back() = ShortenEnd(m, out.lines.back() + " " + std::string(kEllipsis), width, px);
        }
    }
    for (const std::string& l : out.lines) {
        const float w = MarkedLineWidth(m, l, px);
        out.widest = std::max(out.widest, w);
        if (w > width + kSlack) out.overflows = true;
    }
    if (spacing * static_cast<float>(out.lines.size()) > height + kSlack) out.overflows = true;
    return out;
}

FittedText Join(const Wrapped& w, float px, float spacing) {
    FittedText f;
    f.px = px;
    f.width = w.widest;
    f.height = spacing * static_cast<float>(w.lines.size());
    for (std::size_t i = 0; i < w.lines.size(); ++i) {
        if (i) f.lines += '\n';
        f.lines += w.lines[i];
    }
    return f;
}

}  // namespace

float MarkedLineWidth(const TextMetrics& m, std::string_view line, float px) {
    float width = 0;
    while (!line.empty()) {
        const auto open = line.find("<sprite");
        const auto close = open == std::string_view::npos ? open : line.find('>', open);
        if (close == std::string_view::npos) return width + m.lineWidth(line, px);
        if (open > 0) width += m.lineWidth(line.substr(0, open), px);
        width += px;
        line.remove_prefix(close + 1);
    }
    return width;
}

std::string ShortenMiddle(const TextMetrics& m, std::string_view word, float width, float px) {
    if (m.lineWidth(word, px) <= width + kSlack) return std::string(word);
    const std::vector<std::size_t> at = CodePoints(word);
    const std::size_t count = at.size() - 1;
    // The most code points kept on each side that still fit.
    std::size_t lo = 0, hi = count / 2;
    std::string best(kEllipsis), trial;
    while (lo <= hi) {
        const std::size_t keep = (lo + hi) / 2;
        trial.assign(word.substr(0, at[keep]));
        trial += kEllipsis;
        trial += word.substr(at[count - keep]);
        if (m.lineWidth(trial, px) <= width + kSlack) {
            best = trial;
            lo = keep + 1;
        } else {
            if (keep == 0) break;
            hi = keep - 1;
        }
    }
    return best;
}

std::string FitFieldLine(const TextMetrics& m, std::string_view line, std::size_t& caret, float width,
                         float px) {
    if (m.lineWidth(line, px) <= width + kSlack) return std::string(line);
    caret = std::min(caret, line.size());
    const std::string_view head = line.substr(0, caret);
    const std::vector<std::size_t> at = CodePoints(head);
    std::string out;
    // Code points dropped from the front until the part up to the caret fits.
    std::size_t drop = 0;
    for (; drop + 1 < at.size(); ++drop) {
        out.assign(drop ? kEllipsis : std::string_view{});
        out += head.substr(at[drop]);
        if (m.lineWidth(out, px) <= width + kSlack) break;
    }
    if (drop + 1 >= at.size()) out = drop ? std::string(kEllipsis) : std::string();
    caret = out.size();
    const std::string_view tail = line.substr(head.size());
    const std::vector<std::size_t> after = CodePoints(tail);
    std::string trial;
    for (std::size_t keep = after.size() - 1; keep > 0; --keep) {
        trial = out;
        trial += tail.substr(0, after[keep]);
        if (m.lineWidth(trial, px) <= width + kSlack) return trial;
    }
    return out;
}

FittedText FitText(const TextMetrics& m, std::string_view text, float width, float height, float px,
                   float minPx) {
    // One word that fits as it is (a count, a banner) is its own line: the breaking below would
    // only say so, making words and lines for it each time a tween changes its size.
    if (!text.empty() && text.find_first_of(" \n") == std::string_view::npos && !HasSprite(text)) {
        const float w = m.lineWidth(text, px), spacing = m.lineSpacing(px);
        if (w <= width + kSlack && spacing <= height + kSlack) return {std::string(text), px, w, spacing};
    }
    minPx = std::min(minPx, px);
    for (float size = px;;) {
        const Wrapped w = Wrap(m, text, width, height, size, minPx, false);
        if (!w.overflows) return Join(w, size, m.lineSpacing(size));
        if (size <= minPx) break;
        size = std::max(minPx, std::floor(size * kShrinkStep));
    }
    return Join(Wrap(m, text, width, height, minPx, minPx, true), minPx, m.lineSpacing(minPx));
}

}  // namespace Engine::UI
