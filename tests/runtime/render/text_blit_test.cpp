// Laying a rasterised string onto a frame against SDL's software renderer copying the same pixels
// as a texture: every alpha over every backdrop value, untinted and tinted, cut at the frame's
// edges, must leave the same bytes.
#include "runtime/render/text_blit.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

namespace {

using Engine::Rgba;

// One column for each alpha value and one row for each backdrop value of a byte, so the side must
// be 256 for the square to cover every pair.
constexpr int kSize = 256;

// Rows are stepped by pitch, in bytes, because a surface may pad its rows; pixels are 4 bytes
// wide. The caller must keep x and y inside the surface.
std::uint8_t* At(SDL_Surface* s, int x, int y) {
    return static_cast<std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
}

// Alpha runs along x and the backdrop along y, so together they meet every pair of values; the
// string's colour varies too, though SDL_ttf's are white.
void Fill(SDL_Surface* text, SDL_Surface* frame) {
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Every third diagonal is white and the rest vary. The largest product sum, 255 * 977
            // + 255 * 31 = 257040, fits in the 24 colour bits.
            const std::uint32_t colour =
                (x + y) % 3 == 0 ? 0xFFFFFFu : static_cast<std::uint32_t>(x * 977 + y * 31);
            // ARGB8888 is a packed 32-bit value with alpha in the top byte: x = 128, y = 1 gives
            // 0x80FFFFFF.
            const std::uint32_t p = static_cast<std::uint32_t>(x) << 24 | (colour & 0xFFFFFFu);
            std::memcpy(At(text, x, y), &p, 4);
            // The frame's format is defined by byte order, so bytes are written one by one as red,
            // green, blue, alpha. The casts wrap: at y = 100, 700 becomes 188.
            const std::uint8_t back[4] = {static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(255 - y),
                                          static_cast<std::uint8_t>(y * 7),
                                          static_cast<std::uint8_t>(y * 3 + x)};
            std::memcpy(At(frame, x, y), back, 4);
        }
}

TEST(TextBlitTest, LaysStringsAsSdlsSoftwareRendererCopiesThem) {
    struct Case {
        Rgba tint;
        float x, y;
    };
    // Besides tints and alphas down to 0, the positions hang over the left, top, right and bottom
    // edges, lie wholly outside at x = 300, or fall between pixels, where rounding must agree too.
    const Case cases[] = {
        {{255, 255, 255, 255}, 0, 0},         {{255, 255, 255, 128}, 0, 0},
        {{250, 236, 140, 255}, 0, 0},         {{40, 90, 200, 200}, 0, 0},
        {{255, 0, 255, 255}, 0, 0},           {{255, 255, 255, 0}, 0, 0},
        {{255, 255, 255, 255}, -37, 90},      {{12, 200, 99, 77}, 120, -45},
        {{255, 255, 255, 255}, 300, 0},       {{255, 255, 255, 255}, 10.7f, -3.4f},
        {{200, 180, 20, 230}, -20.6f, 40.5f},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.tint.r) + "," + std::to_string(c.tint.g) + "," +
                                  std::to_string(c.tint.b) + "," + std::to_string(c.tint.a) + " at " +
                                  std::to_string(c.x) + "," + std::to_string(c.y);
        SDL_Surface* text = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* sdlFrame = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_Surface* ownFrame = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_TRUE(text && sdlFrame && ownFrame) << SDL_GetError();
        // Both frames need the same backdrop. The text is filled twice with identical pixels,
        // which changes nothing.
        Fill(text, sdlFrame);
        Fill(text, ownFrame);
        SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(sdlFrame);
        ASSERT_NE(sdl, nullptr) << SDL_GetError();
        SDL_Texture* texture = SDL_CreateTextureFromSurface(sdl, text);
        ASSERT_NE(texture, nullptr) << SDL_GetError();
        // Blending and both tint factors are set on the texture, as BlendText receives the tint as
        // an argument.
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureColorMod(texture, c.tint.r, c.tint.g, c.tint.b);
        SDL_SetTextureAlphaMod(texture, c.tint.a);
        const SDL_FRect dst{c.x, c.y, kSize, kSize};
        SDL_RenderCopyExF(sdl, texture, nullptr, &dst, 0, nullptr, SDL_FLIP_NONE);
        // SDL may queue draw commands, so the copy is only sure to be in the surface's pixels
        // after a flush.
        SDL_RenderFlush(sdl);

        Engine::BlendText({static_cast<const std::uint32_t*>(text->pixels), text->pitch, kSize, kSize},
                          static_cast<std::uint8_t*>(ownFrame->pixels), ownFrame->pitch, kSize, kSize, c.x,
                          c.y, c.tint);
        // Whole rows of 1024 bytes are compared and counted, which leaves out any padding and
        // gives one failure per case instead of thousands.
        int differing = 0;
        for (int y = 0; y < kSize; ++y)
            differing += std::memcmp(At(sdlFrame, 0, y), At(ownFrame, 0, y), kSize * 4) != 0;
        EXPECT_EQ(differing, 0) << "rows differ, tint " << label;

        // The texture belongs to the renderer and the renderer draws into sdlFrame, so they are
        // released in that order, before the surfaces.
        SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(text);
        SDL_FreeSurface(sdlFrame);
        SDL_FreeSurface(ownFrame);
    }
}

}  // namespace
