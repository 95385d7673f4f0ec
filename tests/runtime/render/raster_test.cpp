// The raster against SDL's software renderer: the same triangles and rectangles, drawn by both onto
// the same backdrop, must leave the same pixels, shapes it can fill whole and shapes it cannot alike.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/render/raster.h"

namespace {

using Engine::Raster;
using Engine::RasterPoint;
using Engine::Rgba;

// Several shapes below reach past these bounds on purpose, so clipping at the frame's edges is
// compared as well.
constexpr int kWidth = 160, kHeight = 120;

// A frame of each kind over one backdrop of varied colours and alphas, so that any difference in
// coverage or in blending shows.
class Frames {
public:
    Frames() {
        // Pointers to the two members let one loop create both surfaces and paint them alike. Any
        // difference found later then comes from the drawing.
        for (SDL_Surface** s : {&sdlFrame_, &rasterFrame_}) {
            *s = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
            if (!*s) throw std::runtime_error(SDL_GetError());
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    // The casts keep the low eight bits, so the values wrap around: at x = 10, y =
                    // 0 red is 370, stored as 114, and alpha is 10. The bytes lie in memory as
                    // red, green, blue, alpha.
                    const std::uint8_t px[4] = {
                        static_cast<std::uint8_t>(x * 37 + y), static_cast<std::uint8_t>(y * 13),
                        static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>(x + y * 7)};
                    std::memcpy(Pixel(*s, x, y), px, 4);
                }
        }
        sdl_ = SDL_CreateSoftwareRenderer(sdlFrame_);
        if (!sdl_) throw std::runtime_error(SDL_GetError());
        // The raster draws straight into the surface's memory and steps from row to row by its
        // pitch.
        raster_.emplace(rasterFrame_->pixels, rasterFrame_->pitch, kWidth, kHeight);
    }
    ~Frames() {
        // The software renderer draws into sdlFrame_, so it is destroyed before that surface is
        // freed.
        SDL_DestroyRenderer(sdl_);
        SDL_FreeSurface(sdlFrame_);
        SDL_FreeSurface(rasterFrame_);
    }
    // The class frees raw SDL pointers in its destructor, so a copy would free them a second time.
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;

    void Fan(RasterPoint centre, const std::vector<RasterPoint>& rim, Rgba c) {
        std::vector<RasterPoint> corners;
        // Each rim point forms a triangle with the centre and the point before it. For i = 0 the
        // index wraps to the last point, so a rim of five starts with the pair 4, 0, and the fan
        // closes without a repeated point.
        for (std::size_t i = 0; i < rim.size(); ++i)
            corners.insert(corners.end(), {centre, rim[(i + rim.size() - 1) % rim.size()], rim[i]});
        SdlTriangles(corners, c);
        raster_->FillFan(centre, rim, c);
    }
    void Quad(RasterPoint a, RasterPoint b, RasterPoint c, RasterPoint d, Rgba color) {
        // SDL gets the quad cut along the diagonal from a to c. The choice matters for concave and
        // crossed quads, where the other diagonal would cover different pixels.
        SdlTriangles({a, b, c, a, c, d}, color);
        raster_->FillQuad(a, b, c, d, color);
    }
    void Triangle(RasterPoint a, RasterPoint b, RasterPoint c, Rgba color) {
        SdlTriangles({a, b, c}, color);
        raster_->FillTriangle(a, b, c, color);
    }
    void Rect(int left, int top, int right, int bottom, Rgba c) {
        // An opaque colour replaces the pixel outright, alpha included, while any other is blended
        // over the backdrop. SdlTriangles makes the same choice.
        SDL_SetRenderDrawBlendMode(sdl_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(sdl_, c.r, c.g, c.b, c.a);
        // Right and bottom lie just outside the rectangle, so the SDL size is a plain difference:
        // from -10 to 40 is 50 wide, with 39 as the last column.
        const SDL_Rect r{left, top, right - left, bottom - top};
        SDL_RenderFillRect(sdl_, &r);
        raster_->FillRect(left, top, right, bottom, c);
    }

    // Every pixel alike within two steps a channel (SDL picks its blend routine by processor, and
    // they round differently); the first few that are not, named.
    ::testing::AssertionResult Same() const {
        int differing = 0;
        std::string first;
        const auto text = [](const std::uint8_t* p) {
            return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
                   std::to_string(p[3]);
        };
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint8_t* a = Pixel(sdlFrame_, x, y);
                const std::uint8_t* b = Pixel(rasterFrame_, x, y);
                // The bytes widen to int before the subtraction, so a smaller value minus a larger
                // one gives a true negative. Alpha is compared like the colours.
                if (std::equal(a, a + 4, b, [](int u, int v) { return std::abs(u - v) <= 2; })) continue;
                // All differing pixels are counted, but the message names five at most, to stay
                // readable when a whole shape is off.
                if (++differing <= 5)
                    first += " (" + std::to_string(x) + "," + std::to_string(y) + ") sdl " + text(a) +
                             " raster " + text(b);
            }
        if (differing == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << differing << " pixels differ:" << first;
    }

private:
    static std::uint8_t* Pixel(SDL_Surface* s, int x, int y) {
        // Rows are found by the surface's pitch rather than by width times four, as SDL may pad
        // them.
        return static_cast<std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
    }
    // Triangles as the render system hands them to SDL: each with vertices of its own, opaque ones
    // unblended.
    void SdlTriangles(const std::vector<RasterPoint>& corners, Rgba c) {
        std::vector<SDL_Vertex> vertices;
        std::vector<int> indices;
        for (const RasterPoint& p : corners) {
            // The index of a vertex is its place in the list, so no vertex is shared between
            // triangles and every three corners stand alone.
            indices.push_back(static_cast<int>(vertices.size()));
            // The last pair is the texture coordinate, which has no effect because the draw call
            // passes no texture.
            vertices.push_back({{p.x, p.y}, {c.r, c.g, c.b, c.a}, {0, 0}});
        }
        SDL_SetRenderDrawBlendMode(sdl_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(sdl_, nullptr, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                           static_cast<int>(indices.size()));
    }

    SDL_Surface* sdlFrame_ = nullptr;
    SDL_Surface* rasterFrame_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::optional<Raster> raster_;
};

// Points run anticlockwise on screen, because y grows downwards and the sine is subtracted. With
// four segments and no turn they are right, top, left, bottom. The starting point is not repeated
// at the end, as the fan closes itself.
std::vector<RasterPoint> Ellipse(RasterPoint at, float rx, float ry, int segments, float turn = 0) {
    std::vector<RasterPoint> rim;
    for (int i = 0; i < segments; ++i) {
        const float a =
            turn + static_cast<float>(i) / static_cast<float>(segments) * 2 * std::numbers::pi_v<float>;
        rim.push_back({at.x + rx * std::cos(a), at.y - ry * std::sin(a)});
    }
    return rim;
}

// One colour for each path: alpha 255 takes the overwriting one and 120 the blending one, where a
// pixel covered twice shows.
constexpr Rgba kOpaque{200, 40, 90, 255};
constexpr Rgba kSeeThrough{30, 220, 140, 120};

struct FanCase {
    const char* name;
    RasterPoint centre;
    std::vector<RasterPoint> rim;
};

TEST(RasterTest, FansCoverAndBlendAsSdlsTriangles) {
    std::vector<RasterPoint> star, twice;
    for (int i = 0; i < 10; ++i) {  // a concave rim around its centre
        const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 5;
        // Even steps reach out to 40 and odd ones to 18, which makes five tips with notches
        // between them.
        const float r = i % 2 ? 18.0f : 40.0f;
        star.push_back({80 + r * std::cos(a), 60 - r * std::sin(a)});
    }
    const std::vector<RasterPoint> five = Ellipse({80, 60}, 45, 40, 5);
    // Taking every second corner of the pentagon gives the order 0, 2, 4, 1, 3, a five-pointed
    // star drawn in one stroke. Its middle is covered twice, so a see-through colour is blended
    // there twice.
    for (int i = 0; i < 5; ++i) twice.push_back(five[static_cast<std::size_t>(i * 2 % 5)]);  // winds twice
    // The last case puts the centre and all rim points on one line, so its triangles have no area.
    // The speck has twelve points on a radius of little more than a pixel, which leaves many
    // triangles too thin to hold a pixel centre.
    const std::vector<FanCase> cases = {
        {"a large ellipse", {80.3f, 60.7f}, Ellipse({80.3f, 60.7f}, 61.2f, 40.9f, 72)},
        {"a turned small ellipse", {20.5f, 15.25f}, Ellipse({20.5f, 15.25f}, 7.3f, 5.1f, 13, 0.3f)},
        {"a speck whose points share pixels", {40.9f, 90.1f}, Ellipse({40.9f, 90.1f}, 1.4f, 1.1f, 12)},
        {"an ellipse past the frame's corner", {-5.5f, 110.5f}, Ellipse({-5.5f, 110.5f}, 30, 22, 40)},
        {"a rim with straight runs", {100, 30}, {{90, 20}, {100, 20}, {110, 20}, {110, 40}, {90, 40}}},
        // Edges at 45 degrees through whole pixels pass through pixel centres: the top-left rule
        // decides those.
        {"a diamond on whole pixels", {60, 60}, {{60, 20}, {100, 60}, {60, 100}, {20, 60}}},
        {"a concave star", {80, 60}, star},
        {"a rim that winds twice", {80, 60}, twice},
        {"a centre outside its rim", {10, 10}, {{60, 50}, {90, 52}, {80, 80}}},
        {"a flat rim", {50, 50}, {{20, 20}, {60, 60}, {100, 100}}},
    };
    for (const FanCase& c : cases)
        for (const Rgba color : {kOpaque, kSeeThrough}) {
            // Each case and colour starts from a fresh backdrop, so a mismatch belongs to the one
            // shape named in the message.
            Frames frames;
            frames.Fan(c.centre, c.rim, color);
            EXPECT_TRUE(frames.Same()) << c.name << (color.a == 255 ? ", opaque" : ", blended");
        }
}

struct QuadCase {
    const char* name;
    RasterPoint a, b, c, d;
};

TEST(RasterTest, QuadsCoverAndBlendAsSdlsTwoTriangles) {
    // In the crossed quad both triangles hang from the edge between a and c and overlap below it:
    // (115, 15) lies in both and is blended twice. With two corners as one, the first triangle is
    // flat and the second alone has area.
    const std::vector<QuadCase> cases = {
        {"a convex quad", {10.2f, 10.7f}, {70.9f, 14.1f}, {66.5f, 50.3f}, {12.8f, 44.4f}},
        {"a quad crossed over itself", {80, 10}, {150, 40}, {150, 10}, {80, 40}},
        {"two corners as one", {20, 60}, {20, 60}, {60, 100}, {10, 110}},
        {"an arrowhead", {80, 60}, {20, 20}, {80, 110}, {140, 20}},
        {"a dart whose two triangles overlap", {20, 20}, {50, 60}, {20, 100}, {100, 60}},
        {"a quad concave at its third corner", {100, 60}, {140, 70}, {110, 75}, {120, 110}},
        // Edges at 45 degrees through whole pixels pass through pixel centres: the top-left rule
        // decides those.
        {"a square halved on whole pixels", {20, 5}, {60, 5}, {60, 45}, {20, 45}},
    };
    for (const QuadCase& c : cases)
        for (const Rgba color : {kOpaque, kSeeThrough}) {
            Frames frames;
            frames.Quad(c.a, c.b, c.c, c.d, color);
            EXPECT_TRUE(frames.Same()) << c.name << (color.a == 255 ? ", opaque" : ", blended");
        }
}

TEST(RasterTest, TrianglesAndRectsCoverAndBlendAsSdl) {
    // All shapes here go onto a single pair of frames, so later blends work on the results of
    // earlier ones and a difference can carry forward until something opaque covers it.
    Frames frames;
    // The seed is fixed, so a failure comes back on the next run. The standard fixes the
    // generator's sequence but not the distributions' results, so another standard library may
    // draw other triangles.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-40, 200);
    std::uniform_int_distribution<int> channel(0, 255);
    for (int i = 0; i < 300; ++i) {
        // x runs from -40 to 200 and y, scaled by 0.75, from -30 to 150, so corners fall beyond
        // all four sides of the 160 by 120 frame.
        const auto point = [&] { return RasterPoint{coordinate(random), coordinate(random) * 0.75f}; };
        const Rgba color{static_cast<std::uint8_t>(channel(random)),
                         static_cast<std::uint8_t>(channel(random)),
                         static_cast<std::uint8_t>(channel(random)),
                         static_cast<std::uint8_t>(i % 3 == 0 ? 255 : channel(random))};
        // C++ leaves open which of the three points is drawn first. That does no harm, since both
        // drawers receive the same finished triangle.
        frames.Triangle(point(), point(), point(), color);
    }
    // These two triangles are the halves of one square, joined along the diagonal from (10, 10) to
    // (50, 50). If both claimed the pixels on it, the diagonal would be blended twice.
    frames.Triangle({10, 10}, {50, 50}, {10, 50}, kSeeThrough);  // a shared edge through pixel centres
    frames.Triangle({10, 10}, {50, 10}, {50, 50}, kSeeThrough);
    // The three rectangles cover clipping on the left, clipping on the right and bottom, and alpha
    // 1, where the blend moves a channel by one step at most and rounding decides the result.
    frames.Rect(-10, 50, 40, 70, kSeeThrough);
    frames.Rect(130, 100, 200, 140, kOpaque);
    frames.Rect(60, 20, 100, 90, {250, 250, 10, 1});
    EXPECT_TRUE(frames.Same());
}

TEST(RasterTest, NothingSeeThroughEntirelyChangesAPixel) {
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    // The multiplication scatters the bits, so neighbouring pixels differ in colour and alpha.
    // Keeping the low 32 bits is intended.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint32_t>(i * 2654435761u);
    const std::vector<std::uint32_t> before = pixels;
    Raster raster(pixels.data(), kWidth * 4, kWidth, kHeight);
    constexpr Rgba kClear{90, 200, 30, 0};
    raster.FillTriangle({0, 0}, {150, 10}, {20, 110}, kClear);
    raster.FillFan({80, 60}, Ellipse({80, 60}, 50, 40, 24), kClear);
    raster.FillQuad({10, 10}, {150, 10}, {150, 110}, {10, 110}, kClear);
    raster.FillRect(0, 0, kWidth, kHeight, kClear);
    // There is no tolerance here, unlike Same: with alpha 0 even a rounding step in one channel is
    // a failure.
    EXPECT_EQ(pixels, before);
}

}  // namespace
