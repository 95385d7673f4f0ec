/*
 * Copies a rasterised string onto the frame in software. BlendText turns the position into whole
 * pixels and cuts the string to the frame, then picks one of two pixel rules by the tint; Lay
 * walks the remaining rectangle and applies that rule to each pixel that is not clear. Lay does no
 * bounds checks of its own, so it relies on the cut made before it.
 */
#include "runtime/render/text_blit.h"

#include <algorithm>
#include <cmath>

namespace Engine {

namespace {

// Far beyond any frame: a place past it draws nothing, and a cut to whole pixels stays defined.
constexpr float kFar = 1 << 24;

// Signed arithmetic, as source minus frame can be negative. Source 200 over frame 100 at alpha 128
// gives 100 + (100 * 128 >> 8) = 150.
struct Untinted {
    void operator()(std::uint32_t p, std::uint8_t* d) const {
        const int a = static_cast<int>(p >> 24);
        const int s[3] = {static_cast<int>(p >> 16 & 255), static_cast<int>(p >> 8 & 255),
                          static_cast<int>(p & 255)};
        if (a == 255) {
            d[0] = static_cast<std::uint8_t>(s[0]);
            d[1] = static_cast<std::uint8_t>(s[1]);
            d[2] = static_cast<std::uint8_t>(s[2]);
            d[3] = 255;
            return;
        }
        for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(d[c] + (((s[c] - d[c]) * a) >> 8));
        d[3] = static_cast<std::uint8_t>(a + ((d[3] * (255 - a)) >> 8));
    }
};

// An opaque red of 255 with tint red 200 and tint alpha 128 becomes 200, then 200 * 128 / 255 =
// 100; over a frame value of 50 it ends as 100 + 127 * 50 / 255 = 124.
struct Tinted {
    Rgba tint;
    void operator()(std::uint32_t p, std::uint8_t* d) const {
        const unsigned a = (p >> 24) * tint.a / 255;
        unsigned s[3] = {(p >> 16 & 255) * tint.r / 255, (p >> 8 & 255) * tint.g / 255,
                         (p & 255) * tint.b / 255};
        if (a < 255)
            for (unsigned& v : s) v = v * a / 255;
        for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(s[c] + (255 - a) * d[c] / 255);
        d[3] = static_cast<std::uint8_t>(a + (255 - a) * d[3] / 255);
    }
};

template <typename Blend>
void Lay(const TextPixels& text, std::uint8_t* frame, int pitch, int left, int top, int right, int bottom,
         int x, int y, Blend blend) {
    for (int row = top; row < bottom; ++row) {
        // Shifted back by x, so that src and dst are both indexed by the frame's column.
        const auto* src =
            reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(text.pixels) +
                                                   static_cast<std::ptrdiff_t>(row - y) * text.pitch) -
            x;
        std::uint8_t* dst = frame + static_cast<std::ptrdiff_t>(row) * pitch;
        for (int col = left; col < right; ++col)
            if (const std::uint32_t p = src[col]; (p >> 24) != 0)
                blend(p, dst + static_cast<std::ptrdiff_t>(col) * 4);
    }
}

}  // namespace

void BlendText(const TextPixels& text, std::uint8_t* frame, int pitch, int width, int height, float atX,
               float atY, Rgba tint) {
    // Written as negated comparisons so that a NaN position is turned away as well.
    if (tint.a == 0 || !(std::fabs(atX) < kFar) || !(std::fabs(atY) < kFar)) return;
    const int x = static_cast<int>(atX), y = static_cast<int>(atY);
    const int left = std::max(x, 0), top = std::max(y, 0);
    // A string 10 wide at x = -3 covers columns 0 to 6, starting with its own column 3.
    const int right = std::min(x + text.width, width), bottom = std::min(y + text.height, height);
    if (left >= right || top >= bottom) return;
    if (tint == Rgba{255, 255, 255, 255})
        Lay(text, frame, pitch, left, top, right, bottom, x, y, Untinted{});
    else
        Lay(text, frame, pitch, left, top, right, bottom, x, y, Tinted{tint});
}

}  // namespace Engine
