#pragma once
// Lays a rasterised string (SDL_ttf's ARGB8888 pixels) onto an RGBA32 frame, tinted and blended
// with the arithmetic SDL's software renderer uses for that copy, so the frame's pixels are the
// ones SDL would leave: an untinted string blends by (source - frame) · alpha / 256 (alpha itself
// by alpha + frame · (255 - alpha) / 256) and copies where it is opaque; a tinted one is multiplied by the
// tint, premultiplied by its alpha and laid over the frame, each step divided by 255. Pixels a string leaves
// clear are not touched at all.
#include <cstdint>

#include "runtime/render/raster.h"

namespace Engine {

struct TextPixels {
    const std::uint32_t* pixels = nullptr;  // 0xAARRGGBB
    int pitch = 0;                          // bytes from one row to the next
    int width = 0, height = 0;
};

// The string with its top left corner at (x, y) of the frame (bytes r, g, b, a; rows `pitch` bytes
// apart), the corner cut to whole pixels towards zero as SDL places a copy, and the string cut to
// the frame.
void BlendText(const TextPixels& text, std::uint8_t* frame, int pitch, int width, int height, float x,
               float y, Rgba tint);

}  // namespace Engine
