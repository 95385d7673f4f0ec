// Drawing the world: sorting the visible renderers, turning sprite shapes into triangles, text
// through SDL_ttf with a texture cache, and read-back. An off-screen frame's shapes are filled
// straight into its pixels (raster.h); a window's go to its renderer, one geometry batch between
// other draws.
#include "runtime/render/render_system.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/assets.h"
#include "platform/camera.h"
#include "platform/log.h"
#include "platform/particles.h"
#include "platform/time.h"
#include "runtime/render/png_writer.h"
#include "runtime/render/raster.h"
#include "runtime/render/text_blit.h"

namespace Engine {

namespace {

// The system the free functions in Engine::Screen ask. The newest one constructed takes this slot,
// and its destructor empties the slot if it still holds it; while it is null, Screen works from a
// fallback frame.
RenderSystem* g_current = nullptr;

constexpr float kDegToRad = std::numbers::pi_v<float> / 180;
// Rasterised strings are kept up to this many bytes of pixels, the one unused longest going first:
// a text that grows in a tween finds each of its sizes again when it is next shown.
constexpr std::size_t kTextBudgetBytes = std::size_t{32} << 20;
// Strings drawn this recently stay, over budget or not.
constexpr std::int64_t kTextKeepFrames = 120;
// Line widths kept before they are all forgotten and measured again.
constexpr std::size_t kKeptLineWidths = 4096;

// Clamping comes before the scaling, so a colour pushed past 1 by a tint or a tween stays at 255
// rather than wrapping round in the narrow cast. 0.5 gives 127.5, which lround takes up to 128.
std::uint8_t Channel(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

SDL_Color ToSdl(Color c) {
    return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

Rgba ToRgba(SDL_Color c) {
    return {c.r, c.g, c.b, c.a};
}

RasterPoint ToRaster(SDL_FPoint p) {
    return {p.x, p.y};
}

// Tints a colour channel by channel. Nothing is clamped here, since Channel does that at the end.
// With {1, 1, 1, alpha} as the second colour only the opacity changes, which is how outlines keep
// their own hue under a tint.
Color Multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// A factor below 1 darkens. Alpha is left alone, so a shaded part fades together with the rest of
// its sprite.
Color Shade(Color c, float factor) {
    return {c.r * factor, c.g * factor, c.b * factor, c.a};
}

// Moves each channel the given share of its distance to 1: 0.2 with an amount of 0.6 becomes 0.2 +
// 0.8 * 0.6 = 0.68. An amount of 0 changes nothing and 1 gives white.
Color TowardsWhite(Color c, float amount) {
    return {c.r + (1 - c.r) * amount, c.g + (1 - c.g) * amount, c.b + (1 - c.b) * amount, c.a};
}

// Where a shape's local pixel offsets land on screen: flip, turn (counter-clockwise, y up), place.
struct Placement {
    float cx = 0, cy = 0;  // screen centre, pixels
    // Cosine and sine of the turn, worked out once per shape. A sine of exactly 0 is also the test
    // for "not turned" in Shape and OnScreen.
    float cos = 1, sin = 0;
    float fx = 1, fy = 1;  // mirror factors
    // The mirror is applied before the turn, so a flip acts along the shape's own axes whatever
    // its angle. The y part is subtracted because screen y grows downwards: turned by 90 degrees,
    // the local point (1, 0) lands at (cx, cy - 1), straight above the centre.
    SDL_FPoint Map(float x, float y) const {
        x *= fx;
        y *= fy;
        return {cx + x * cos - y * sin, cy - (x * sin + y * cos)};
    }
};

// Picks the number of sides by the square root of the larger half size, so big circles stay smooth
// without the count growing as fast as they do. A half size of 16 gives 20 sides, 4 gives 10 and
// is raised to 12, and 400 gives 100 and is cut to 72.
int EllipseSegments(float hx, float hy) {
    return std::clamp(static_cast<int>(std::sqrt(std::max(hx, hy)) * 5.0f), 12, 72);
}

// The outline of a convex shape around (ox, oy), half sizes hx, hy in pixels, y up. For a given
// shape and segment count the point count does not depend on the size, so an inset copy pairs up
// point for point (outlines and rings are strips between the two).
void BuildPolygon(SpriteShape shape, float ox, float oy, float hx, float hy, float corner, int segments,
                  std::vector<SDL_FPoint>& out) {
    out.clear();
    // An inset wider than the shape arrives here as a negative half size. Taking it as 0 collapses
    // the inner outline onto the centre instead of turning it inside out, so a very thick ring
    // becomes a full disc.
    hx = std::max(hx, 0.0f);
    hy = std::max(hy, 0.0f);
    switch (shape) {
        case SpriteShape::Rect:
            out.push_back({ox - hx, oy - hy});
            out.push_back({ox + hx, oy - hy});
            out.push_back({ox + hx, oy + hy});
            out.push_back({ox - hx, oy + hy});
            break;
        case SpriteShape::Triangle:
            out.push_back({ox, oy + hy});
            out.push_back({ox - hx, oy - hy});
            out.push_back({ox + hx, oy - hy});
            break;
        case SpriteShape::RightTriangle:
            // The right angle is at the lower right corner; a mirrored placement puts it on the
            // other side.
            out.push_back({ox + hx, oy - hy});
            out.push_back({ox + hx, oy + hy});
            out.push_back({ox - hx, oy - hy});
            break;
        case SpriteShape::Diamond:
            out.push_back({ox, oy + hy});
            out.push_back({ox + hx, oy});
            out.push_back({ox, oy - hy});
            out.push_back({ox - hx, oy});
            break;
        case SpriteShape::RoundedRect: {
            // The radius cannot pass the shorter half size, where the rounded ends meet. Both half
            // sizes were raised to at least 0 above, so the clamp's limits are in order.
            const float r = std::clamp(corner, 0.0f, std::min(hx, hy));
            // Steps per corner. Each corner gets k + 1 points, so 12 segments make 3 steps and 16
            // points in all. The count rests on segments alone, which lets an inset copy with a
            // smaller radius pair up.
            const int k = std::max(2, segments / 4);
            // Centres of the corner arcs, counter-clockwise from the upper right. The order must
            // match the quarter turn that the loop sweeps for the same q.
            const float cxs[4] = {hx - r, -(hx - r), -(hx - r), hx - r};
            const float cys[4] = {hy - r, hy - r, -(hy - r), -(hy - r)};
            for (int q = 0; q < 4; ++q)
                for (int i = 0; i <= k; ++i) {
                    // Quarter q runs from q * 90 to (q + 1) * 90 degrees, both ends included. The
                    // straight sides need no points of their own: they are the gaps between the
                    // last point of one corner and the first of the next.
                    const float a = (static_cast<float>(q) + static_cast<float>(i) / static_cast<float>(k)) *
                                    (std::numbers::pi_v<float> / 2);
                    out.push_back({ox + cxs[q] + r * std::cos(a), oy + cys[q] + r * std::sin(a)});
                }
            break;
        }
        default:
            // An ellipse, and the outline for any shape without a case of its own. The first point
            // is not repeated at the end, because Fan and Strip close the loop themselves.
            for (int i = 0; i < segments; ++i) {
                const float a =
                    static_cast<float>(i) / static_cast<float>(segments) * 2 * std::numbers::pi_v<float>;
                out.push_back({ox + hx * std::cos(a), oy + hy * std::sin(a)});
            }
            break;
    }
}

}  // namespace

// Everything a RenderSystem keeps between calls: the target, the fonts and strings, the queued
// triangles and the view last worked out from the camera. The vectors for points, items and
// triangles are members so that their memory is reused from frame to frame.
struct RenderSystem::Impl {
    SDL_Surface* surface = nullptr;  // owned: the off-screen frame
    std::optional<Raster> raster;    // fills the off-screen frame's shapes
    // Draws into the surface when there is one, otherwise to a window.
    SDL_Renderer* renderer = nullptr;
    // True only for the off-screen pair. A window's renderer stays the caller's and must outlive
    // this object, whose destructor still frees textures made with it.
    bool ownsRenderer = false;
    bool ttfStarted = false;
    // Set at the first failure to start SDL_ttf or open a font. It keeps later calls from trying
    // the disk and logging again for every string; sizes already open go on working.
    bool fontsMissing = false;

    // One open font per size and weight, kept until destruction, since an SDL_ttf font is opened
    // at a fixed size.
    std::map<int, TTF_Font*> fonts[2];  // regular, bold; by point size
    struct TextEntry {
        SDL_Surface* pixels = nullptr;   // as SDL_ttf made them, kept for a surface's frame
        SDL_Texture* texture = nullptr;  // for a window's renderer, or text turned or stretched
        int w = 0, h = 0;
        std::int64_t lastUsed = 0;
    };
    // Keyed by the string that Text builds. Entries in this map do not move when others are added,
    // so a pointer from Text holds until that entry is evicted or dropped.
    std::unordered_map<std::string, TextEntry> texts;
    std::unordered_map<std::string, float> lineWidths;  // by weight, size and line
    std::size_t textBytes = 0;                          // of the kept strings' pixels
    // Scratch space in which Text and LineWidth build their map keys. Each clears it first, so
    // nothing in it may be relied on after another call to either.
    std::string key;

    struct Item {
        int layer;
        int order;
        // Position in the runtime's list of drawables. std::sort does not keep equal elements in
        // order, so without it renderers that tie could swap places from one frame to the next.
        std::uint32_t seq;
        // Noted while collecting, so that drawing can use a static cast instead of asking for the
        // type again.
        std::uint8_t kind;  // 0 sprite, 1 text, 2 particles
        Component* component;
    };
    std::vector<Item> items;

    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    // Holds for the whole queue. Triangle flushes before it changes this, and Flush picks the
    // blend mode by it.
    bool batchOpaque = false;  // the queued triangles are all opaque
    // Scratch outlines. Part, Polygon and Shape overwrite outer, so its points must be used before
    // the next of these calls.
    std::vector<SDL_FPoint> outer, inner;
    std::vector<RasterPoint> rimPoints;  // a fan's outline on screen, for the raster

    struct Overlay {
        int id;
        int order;
        std::function<void(RenderSystem&)> paint;
    };
    std::vector<Overlay> overlays;
    // Counts up and is never wound back, so the id of a removed overlay does not come to mean
    // another one.
    int nextOverlay = 1;

    // Counts the frames drawn, not the runtime's frames; the age of a cached string is measured by
    // it.
    std::int64_t frame = 0;
    // The view of the frame being drawn.
    float centerX = 0, centerY = 0;
    // Pixels per world unit. The two differ when the camera's aspect is not the frame's, and the
    // picture is then stretched.
    float ppuX = 1, ppuY = 1;
    int width = 0, height = 0;

    ~Impl() {
        // The order matters: textures go before their renderer, the renderer before the surface it
        // draws on, and fonts before SDL_ttf is shut down.
        DropTexts();
        for (auto& list : fonts)
            for (auto& [size, f] : list) TTF_CloseFont(f);
        if (ownsRenderer && renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
        if (ttfStarted) TTF_Quit();
    }

    // Leaves the pointers as they were, so the caller must erase the entry, or clear the map,
    // straight afterwards.
    static void Free(TextEntry& e) {
        if (e.texture) SDL_DestroyTexture(e.texture);
        if (e.pixels) SDL_FreeSurface(e.pixels);
    }

    // A renderer's textures go with it.
    void DropTexts() {
        for (auto& [k, e] : texts) Free(e);
        texts.clear();
        // The count covers the kept strings and has to fall to zero with them, or Evict would work
        // from bytes that are gone. Line widths stay, because they depend on the fonts and not on
        // the renderer.
        textBytes = 0;
    }

    // Asked anew each time, since a window can change size between calls. A side of at least 1
    // keeps the divisions in View and in ScreenToWorld from meeting a zero.
    void Size() {
        if (surface) {
            width = surface->w;
            height = surface->h;
        } else if (renderer) {
            SDL_GetRendererOutputSize(renderer, &width, &height);
        }
        width = std::max(width, 1);
        height = std::max(height, 1);
    }

    // Reads the main camera. The frame's aspect wins over the camera's when asked to.
    void View(bool matchAspect) {
        Size();
        // Half the height of the view in world units. It stands when there is no camera, and again
        // below when the camera's own value is not positive.
        float ortho = 5;
        float aspect = static_cast<float>(width) / static_cast<float>(height);
        centerX = centerY = 0;
        if (Camera* cam = Camera::Main()) {
            const Vector3 p = cam->gameObject().Position();
            centerX = p.x;
            centerY = p.y;
            ortho = cam->orthographicSize > 0 ? cam->orthographicSize : 5;
            // Matching writes the frame's aspect into the camera, so even the const conversions
            // that call View can change it. Otherwise the camera's aspect is used, and the frame's
            // own if the camera has none above 0.
            if (matchAspect)
                cam->aspect = aspect;
            else if (cam->aspect > 0)
                aspect = cam->aspect;
        }
        // A frame 1280 by 720 with a half height of 5 gives 720 / 10 = 72 pixels per unit. Across,
        // an aspect of 16:9 gives 72 as well, while a camera set to 4:3 gives 1280 / 13.33 = 96
        // and so a picture stretched sideways.
        ppuY = static_cast<float>(height) / (2 * ortho);
        ppuX = static_cast<float>(width) / (2 * ortho * aspect);
    }

    // The camera's position lands in the middle of the frame and y is turned over. At 1280 by 720,
    // 72 pixels per unit and a camera at the origin, (1, 2) goes to (640 + 72, 360 - 144) = (712,
    // 216).
    SDL_FPoint ToScreen(float x, float y) const {
        return {static_cast<float>(width) / 2 + (x - centerX) * ppuX,
                static_cast<float>(height) / 2 - (y - centerY) * ppuY};
    }

    // Sends the queued triangles to the renderer. Whatever draws on the renderer directly must
    // call this first, or the earlier triangles would come out on top of it.
    void Flush() {
        if (!indices.empty()) {
            // Opaque triangles need no blending, which SDL's software rasteriser does pixel by pixel.
            if (batchOpaque) SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
            SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                               indices.data(), static_cast<int>(indices.size()));
            // Blending on is the state the other drawing code expects to find, so each change is
            // undone at once.
            if (batchOpaque) SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        }
        // Clearing keeps the capacity, so the next batch fills the same memory.
        vertices.clear();
        indices.clear();
    }

    // An upright rectangle between two screen corners, through SDL's rectangle fill, which costs a
    // fraction of two triangles through its geometry rasteriser. The pixels whose centres lie inside
    // are filled, as the rasteriser fills them; triangles queued before go first, keeping the order.
    void Rect(float x0, float y0, float x1, float y1, SDL_Color color) {
        if (color.a == 0) return;
        // Pixel n has its centre at n + 0.5, so this finds the first pixel whose centre is at or
        // past the edge. From 10.2 to 13.6 gives 10 and 14, which fills pixels 10 to 13. Two
        // rectangles that share an edge round it alike, and so neither overlap nor leave a gap.
        const float left = std::ceil(std::min(x0, x1) - 0.5f);
        const float right = std::ceil(std::max(x0, x1) - 0.5f);
        const float top = std::ceil(std::min(y0, y1) - 0.5f);
        const float bottom = std::ceil(std::max(y0, y1) - 0.5f);
        // A rectangle too thin to reach a pixel centre draws nothing. Written as negated
        // comparisons, the test also turns away edges that are not numbers.
        if (!(right > left) || !(bottom > top)) return;
        if (raster) {
            raster->FillRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                             static_cast<int>(bottom), ToRgba(color));
            return;
        }
        Flush();
        // An opaque fill needs no blending, and the software renderer then fills rows at once.
        SDL_SetRenderDrawBlendMode(renderer, color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
        const SDL_FRect r{left, top, right - left, bottom - top};
        SDL_RenderFillRectF(renderer, &r);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    }

    // Every triangle gets vertices of its own: SDL's software renderer takes two consecutive
    // triangles that share two indices for a rectangle when their corners are axis-aligned right
    // angles, and fills the wrong box (a diamond's quarters are such triangles).
    void Triangle(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, SDL_Color color) {
        // A batch is all opaque or all blended.
        if (const bool opaque = color.a == 255; opaque != batchOpaque) {
            // The flush has to come before the flag changes, because it draws the old batch in the
            // mode the flag names.
            Flush();
            batchOpaque = opaque;
        }
        // Indices count from the start of the current batch: with three triangles queued, the next
        // one uses 9, 10 and 11. The texture coordinates are zero because the batch is drawn
        // without a texture.
        const int base = static_cast<int>(vertices.size());
        vertices.push_back({a, color, {0, 0}});
        vertices.push_back({b, color, {0, 0}});
        vertices.push_back({c, color, {0, 0}});
        indices.push_back(base);
        indices.push_back(base + 1);
        indices.push_back(base + 2);
    }

    // Fills an outline as triangles around the average of its points. That point lies inside a
    // convex outline, so the triangles do not overlap and a translucent fill stays even; an
    // outline that bends inwards could be filled outside its edge.
    void Fan(const std::vector<SDL_FPoint>& pts, const Placement& at, SDL_Color color) {
        if (pts.size() < 3 || color.a == 0) return;
        float sx = 0, sy = 0;
        for (const SDL_FPoint& p : pts) sx += p.x, sy += p.y;
        const float n = static_cast<float>(pts.size());
        // Averaging before the mapping gives the same point as averaging the mapped ones, since
        // flip, turn and shift keep averages.
        const SDL_FPoint center = at.Map(sx / n, sy / n);
        const std::size_t count = pts.size();
        if (raster) {
            rimPoints.clear();
            for (const SDL_FPoint& p : pts) rimPoints.push_back(ToRaster(at.Map(p.x, p.y)));
            raster->FillFan(ToRaster(center), rimPoints, ToRgba(color));
            return;
        }
        // Starting from the last point closes the outline: four points give the edges 3-0, 0-1,
        // 1-2 and 2-3.
        SDL_FPoint prev = at.Map(pts[count - 1].x, pts[count - 1].y);
        for (std::size_t i = 0; i < count; ++i) {
            const SDL_FPoint p = at.Map(pts[i].x, pts[i].y);
            Triangle(center, prev, p, color);
            prev = p;
        }
    }

    void Strip(const std::vector<SDL_FPoint>& a, const std::vector<SDL_FPoint>& b, const Placement& at,
               SDL_Color color) {
        // The two outlines are joined by index, so they must come from the same shape and segment
        // count. Lists of different length draw nothing.
        if (a.size() != b.size() || a.size() < 3 || color.a == 0) return;
        const std::size_t count = a.size();
        for (std::size_t i = 0; i < count; ++i) {
            // The last point pairs with the first, which closes the band.
            const std::size_t j = (i + 1) % count;
            const SDL_FPoint ai = at.Map(a[i].x, a[i].y), aj = at.Map(a[j].x, a[j].y);
            const SDL_FPoint bi = at.Map(b[i].x, b[i].y), bj = at.Map(b[j].x, b[j].y);
            if (raster) {
                // The corners go round the quad, out along a and back along b; in the order ai,
                // aj, bi, bj the sides would cross.
                raster->FillQuad(ToRaster(ai), ToRaster(aj), ToRaster(bj), ToRaster(bi), ToRgba(color));
                continue;
            }
            // The two halves share the diagonal from ai to bj, so together they cover the quad
            // once.
            Triangle(ai, aj, bj, color);
            Triangle(ai, bj, bi, color);
        }
    }

    // One piece of a composite sprite. The offset is in the sprite's own pixels with y up and goes
    // through the same placement, so the pieces flip and turn as one body. The segment count
    // follows the piece's own size, not the sprite's.
    void Part(SpriteShape shape, float ox, float oy, float hx, float hy, const Placement& at, Color color) {
        BuildPolygon(shape, ox, oy, hx, hy, 0, EllipseSegments(hx, hy), outer);
        Fan(outer, at, ToSdl(color));
    }

    // A convex polygon given in fractions (-1 to 1) of the half sizes.
    void Polygon(std::initializer_list<SDL_FPoint> points, float hx, float hy, const Placement& at,
                 Color color) {
        // The points have to be listed in order around the edge, because Fan joins neighbours.
        outer.clear();
        for (const SDL_FPoint& p : points) outer.push_back({p.x * hx, p.y * hy});
        Fan(outer, at, ToSdl(color));
    }

    // Side view, nose to the right: the passenger cabin over the rear wheels, the cowl that slopes
    // up from the front wheel to the windscreen, the open side under the canopy, and the stripe.
    void Rickshaw(Color body, Color canopy, float hx, float hy, const Placement& at) {
        constexpr Color kInterior{0.13f, 0.13f, 0.15f, 1};
        constexpr Color kGlass{0.72f, 0.88f, 0.97f, 1};
        const Color cowl = TowardsWhite(body, 0.12f);
        // The fixed colours take the body's alpha, so the dark and glass parts fade out along with
        // the painted ones.
        const Color interior{kInterior.r, kInterior.g, kInterior.b, body.a};
        const Color glass{kGlass.r, kGlass.g, kGlass.b, body.a};
        // Painted from back to front: each polygon covers what it overlaps of the ones before, so
        // changing the order changes the picture. No wheels are drawn here; SpriteShape::Wheel is
        // a sprite of its own.
        Polygon({{-0.9f, 0.05f}, {0.55f, 0.05f}, {0.55f, 0.6f}, {-0.9f, 0.6f}}, hx, hy, at, interior);
        Polygon({{0.48f, 0.28f}, {0.76f, 0.28f}, {0.68f, 0.6f}, {0.5f, 0.6f}}, hx, hy, at, glass);
        Polygon({{-1, -0.62f}, {0.2f, -0.62f}, {0.2f, 0.08f}, {-0.96f, 0.08f}, {-1, -0.02f}}, hx, hy, at,
                body);
        // The nose stands clear of the front wheel, which hangs from its fork below.
        Polygon({{0.66f, -0.72f}, {0.74f, -0.72f}, {0.74f, -0.3f}, {0.66f, -0.3f}}, hx, hy, at, interior);
        Polygon({{0.08f, -0.62f}, {0.42f, -0.62f}, {0.56f, -0.3f}, {0.08f, -0.3f}}, hx, hy, at, cowl);
        Polygon({{0.08f, -0.32f}, {1, -0.32f}, {0.98f, -0.06f}, {0.76f, 0.3f}, {0.3f, 0.3f}, {0.08f, 0.08f}},
                hx, hy, at, cowl);
        Polygon({{-1, -0.2f}, {0.99f, -0.2f}, {0.99f, -0.08f}, {-1, -0.08f}}, hx, hy, at, canopy);
        Polygon({{-0.98f, 0.05f}, {-0.86f, 0.05f}, {-0.86f, 0.6f}, {-0.98f, 0.6f}}, hx, hy, at, canopy);
        Polygon({{-1, 0.56f}, {0.74f, 0.56f}, {0.66f, 0.94f}, {0.5f, 1}, {-0.88f, 1}, {-1, 0.9f}}, hx, hy, at,
                canopy);
    }

    // A sprite of half size hx, hy pixels; outline in pixels.
    void Shape(const Sprite& sprite, Color tint, float hx, float hy, float outlinePx, const Placement& at) {
        const Color color = Multiply(sprite.color, tint);
        const int segments = EllipseSegments(hx, hy);
        // The corner radius is a fraction of the shorter side: 0.25 with half sizes of 40 and 20
        // makes 10 pixels. From 0.5 on, BuildPolygon's limit gives fully round ends.
        const float corner = sprite.cornerRadius * 2 * std::min(hx, hy);
        switch (sprite.shape) {
            case SpriteShape::None:
                return;
            case SpriteShape::Cloud:
                // A flat base and three overlapping ellipses, placed as fractions of the half
                // sizes so that the cloud stretches with its sprite.
                Part(SpriteShape::RoundedRect, 0, -0.45f * hy, 0.95f * hx, 0.45f * hy, at, color);
                Part(SpriteShape::Ellipse, -0.5f * hx, -0.2f * hy, 0.45f * hx, 0.55f * hy, at, color);
                Part(SpriteShape::Ellipse, 0.05f * hx, 0.15f * hy, 0.5f * hx, 0.75f * hy, at, color);
                Part(SpriteShape::Ellipse, 0.55f * hx, -0.15f * hy, 0.4f * hx, 0.5f * hy, at, color);
                return;
            case SpriteShape::Coin:
                Part(SpriteShape::Ellipse, 0, 0, hx, hy, at, color);
                // The darker disc leaves the first one showing as a rim, and the small pale
                // ellipse up and to the left is a glint. It goes through the placement too, so it
                // turns with the coin.
                Part(SpriteShape::Ellipse, 0, 0, 0.72f * hx, 0.72f * hy, at, Shade(color, 0.82f));
                Part(SpriteShape::Ellipse, -0.3f * hx, 0.35f * hy, 0.16f * hx, 0.24f * hy, at,
                     TowardsWhite(color, 0.6f));
                return;
            case SpriteShape::Rickshaw:
                Rickshaw(color, Multiply(sprite.outline, {1, 1, 1, tint.a}), hx, hy, at);
                return;
            case SpriteShape::Wheel: {
                // The outline colour serves as the inner disc here. The tint's colour does not
                // touch it, only the tint's alpha.
                const Color rim = Multiply(sprite.outline, {1, 1, 1, tint.a});
                Part(SpriteShape::Ellipse, 0, 0, hx, hy, at, color);
                Part(SpriteShape::Ellipse, 0, 0, 0.62f * hx, 0.62f * hy, at, rim);
                // Two crossed bars as long as the inner disc is wide make the spokes, and the hub
                // covers the point where they cross. They are what shows the wheel turning.
                Part(SpriteShape::Rect, 0, 0, 0.62f * hx, 0.1f * hy, at, color);
                Part(SpriteShape::Rect, 0, 0, 0.1f * hx, 0.62f * hy, at, color);
                Part(SpriteShape::Ellipse, 0, 0, 0.24f * hx, 0.24f * hy, at, color);
                return;
            }
            case SpriteShape::Ring: {
                // Without an outline width the band is a tenth of the shorter side: half sizes of
                // 50 and 30 give 6 pixels.
                const float w = outlinePx > 0 ? outlinePx : 0.1f * 2 * std::min(hx, hy);
                BuildPolygon(SpriteShape::Ellipse, 0, 0, hx, hy, 0, segments, outer);
                // Built with the outer ellipse's segment count, not one from its own smaller size;
                // otherwise Strip would get lists of different length and draw nothing.
                BuildPolygon(SpriteShape::Ellipse, 0, 0, hx - w, hy - w, 0, segments, inner);
                Strip(outer, inner, at, ToSdl(color));
                return;
            }
            default:
                break;
        }
        const SpriteShape shape = sprite.shape;
        // Exactly zero, as for an angle of 0. Half a turn gives a tiny sine in floating point and
        // takes the polygon path. Mirroring can be ignored here, because a rectangle around its
        // centre looks the same flipped.
        if (shape == SpriteShape::Rect && at.sin == 0) {
            UprightRect(color, Multiply(sprite.outline, {1, 1, 1, tint.a}), hx, hy, outlinePx, at);
            return;
        }
        if (outlinePx <= 0) {
            BuildPolygon(shape, 0, 0, hx, hy, corner, segments, outer);
            Fan(outer, at, ToSdl(color));
            return;
        }
        BuildPolygon(shape, 0, 0, hx, hy, corner, segments, outer);
        // The inner radius shrinks with the inset, so the band keeps its width round the corners:
        // a radius of 10 with an outline of 3 leaves 7. Past the radius, the inner corners are
        // square.
        BuildPolygon(shape, 0, 0, hx - outlinePx, hy - outlinePx, std::max(0.0f, corner - outlinePx),
                     segments, inner);
        // The fill stops at the inner outline and the band starts there, so a translucent outline
        // does not blend with a fill beneath it.
        Fan(inner, at, ToSdl(color));
        Strip(outer, inner, at, ToSdl(Multiply(sprite.outline, {1, 1, 1, tint.a})));
    }

    // A rectangle that is not turned: its fill, and its outline as four bands inside its edge.
    void UprightRect(Color fill, Color outline, float hx, float hy, float outlinePx, const Placement& at) {
        // Already in screen coordinates, so the top is cy - hy, the smaller y.
        const float l = at.cx - hx, r = at.cx + hx, t = at.cy - hy, b = at.cy + hy;
        if (outlinePx <= 0) {
            Rect(l, t, r, b, ToSdl(fill));
            return;
        }
        const float w = outlinePx;
        if (hx - w <= 0 || hy - w <= 0) {  // all outline
            Rect(l, t, r, b, ToSdl(outline));
            return;
        }
        // The fill and the bands use the same edge values, which Rect rounds the same way, so they
        // meet without a seam.
        Rect(l + w, t + w, r - w, b - w, ToSdl(fill));
        const SDL_Color edge = ToSdl(outline);
        // The top and bottom bands run the full width and the side bands only fill the height
        // between them. Each corner is painted once, which shows when the outline is translucent.
        Rect(l, t, r, t + w, edge);
        Rect(l, b - w, r, b, edge);
        Rect(l, t + w, l + w, b - w, edge);
        Rect(r - w, t + w, r, b - w, edge);
    }

    // Whether anything of a shape of half size hx, hy pixels around (cx, cy), turned by the
    // placement, can land in the frame.
    bool OnScreen(float cx, float cy, float hx, float hy, const Placement& at) const {
        // For a turned shape the half diagonal bounds it at any angle: 30 by 40 can reach 50
        // pixels either way. This may keep a shape that is just outside, but does not drop one
        // that shows. The extra pixel at each border allows for rounding.
        const float ex = at.sin == 0 ? hx : std::hypot(hx, hy);
        const float ey = at.sin == 0 ? hy : ex;
        return cx + ex >= -1 && cx - ex <= static_cast<float>(width) + 1 && cy + ey >= -1 &&
               cy - ey <= static_cast<float>(height) + 1;
    }

    // Finds or opens the font for a size and weight, and returns null if there is none, which
    // callers must check. SDL_ttf is started at the first request, so a program that shows no text
    // never starts it.
    TTF_Font* FontFor(int points, bool bold) {
        auto& list = fonts[bold ? 1 : 0];
        if (auto it = list.find(points); it != list.end()) return it->second;
        if (fontsMissing) return nullptr;
        if (!ttfStarted) {
            if (TTF_Init() != 0) {
                Debug::LogWarning(std::string("Text is not drawn: SDL_ttf failed to start: ") +
                                  TTF_GetError());
                fontsMissing = true;
                return nullptr;
            }
            // Makes the destructor call TTF_Quit, which belongs only to a start that succeeded.
            ttfStarted = true;
        }
        const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
        const std::string shipped = (Assets::Path("fonts") / file).string();
        TTF_Font* font = TTF_OpenFont(shipped.c_str(), points);
        // The font shipped with the program is tried first, so that text looks the same
        // everywhere; the system's copy is the fallback.
        if (!font) {
            const std::string system = std::string("/usr/share/fonts/truetype/dejavu/") + file;
            font = TTF_OpenFont(system.c_str(), points);
        }
        if (!font) {
            Debug::LogWarning("Text is not drawn: cannot open the font " + shipped);
            // Holds for both weights and all sizes not yet open.
            fontsMissing = true;
            return nullptr;
        }
        list.emplace(points, font);
        return font;
    }

    // The texture of a string at a size, rasterised once and kept while it is in use.
    TextEntry* Text(std::string_view text, int points, bool bold, int align, Stats& stats) {
        // One line is the same picture whatever its alignment.
        if (text.find_first_of("\r\n") == std::string_view::npos) align = TTF_WRAPPED_ALIGN_LEFT;
        // Weight, alignment, size, a bar, then the text: a bold "Hi" at 24 points is "B024|Hi".
        // The bar ends the size, so that size 2 with the text "4x" cannot be taken for size 24
        // with "x".
        key.clear();
        key += bold ? 'B' : 'R';
        key += static_cast<char>('0' + align);
        key += std::to_string(points);
        key += '|';
        key.append(text.data(), text.size());
        auto it = texts.find(key);
        if (it == texts.end()) {
            // The entry is stored even when there is no font or rendering fails. It then has no
            // size and no picture, draws nothing, and keeps the same string from being tried again
            // at every call.
            TextEntry entry;
            if (TTF_Font* font = FontFor(points, bold)) {
                TTF_SetFontWrappedAlign(font, align);
                // SDL_ttf needs a terminated string, which a string_view does not promise. The
                // text is rendered in white so that one picture serves every colour, and with a
                // wrap width of 0 it breaks only at its own line ends.
                const std::string copy(text);
                if (SDL_Surface* s =
                        TTF_RenderUTF8_Blended_Wrapped(font, copy.c_str(), {255, 255, 255, 255}, 0)) {
                    entry.pixels = s;
                    entry.w = s->w;
                    entry.h = s->h;
                    // Four bytes a pixel. Evict subtracts by the same formula from the stored
                    // width and height, so the two must change together.
                    textBytes += static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h) * 4;
                    // Only a surface's frame lays the pixels on itself.
                    if (!raster || s->format->format != SDL_PIXELFORMAT_ARGB8888) {
                        // The texture has to be made before its source pixels are freed.
                        TextureOf(entry);
                        SDL_FreeSurface(entry.pixels);
                        entry.pixels = nullptr;
                    }
                }
                // Counts strings sent to SDL_ttf, not strings found in the cache, so a number that
                // keeps rising means text that changes constantly.
                ++stats.textRenders;
            }
            it = texts.emplace(key, entry).first;
        }
        // Measuring a string goes through here as well, and so also keeps it from being evicted.
        it->second.lastUsed = frame;
        return &it->second;
    }

    // Makes the texture the first time it is needed. On an off-screen frame that is when a string
    // is first turned or stretched, and the entry then holds both forms. Null means there is
    // nothing to draw.
    SDL_Texture* TextureOf(TextEntry& e) {
        if (!e.texture && e.pixels) {
            e.texture = SDL_CreateTextureFromSurface(renderer, e.pixels);
            if (e.texture) SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
        }
        return e.texture;
    }

    void Evict() {
        // Removes the longest unused string until the rest fit the budget. Each round looks
        // through the whole cache, and DrawFrame calls this once in 60 frames.
        while (textBytes > kTextBudgetBytes) {
            auto oldest = texts.begin();
            for (auto it = texts.begin(); it != texts.end(); ++it)
                if (it->second.lastUsed < oldest->second.lastUsed) oldest = it;
            // If even the oldest is recent, so are the others, and the cache may stay over budget
            // for now. At frame 600 a string last used in frame 479 goes, while one from frame 480
            // stays.
            if (oldest == texts.end() || oldest->second.lastUsed >= frame - kTextKeepFrames) return;
            TextEntry& e = oldest->second;
            Free(e);
            // Uses the entry's size, so it has to come before the erase, which ends the life of e.
            textBytes -= static_cast<std::size_t>(e.w) * static_cast<std::size_t>(e.h) * 4;
            texts.erase(oldest);
        }
    }

    // Draws a string with its anchor point at (x, y), turned by degrees (counter-clockwise).
    void DrawString(std::string_view text, float x, float y, float lineHeight, float widthFactor, Color color,
                    TextAnchor anchor, bool bold, float degrees, Stats& stats) {
        if (text.empty() || color.a <= 0 || lineHeight < 1) return;
        // Relies on TextAnchor listing its nine values row by row from the upper left: 5 gives
        // column 2 and row 1, the middle right.
        const int column = static_cast<int>(anchor) % 3;  // 0 left, 1 centre, 2 right
        const int row = static_cast<int>(anchor) / 3;     // 0 upper, 1 middle, 2 lower
        const int align = column == 0   ? TTF_WRAPPED_ALIGN_LEFT
                          : column == 1 ? TTF_WRAPPED_ALIGN_CENTER
                                        : TTF_WRAPPED_ALIGN_RIGHT;
        // The line height in pixels serves as the point size, rounded to a whole one so that a
        // slow change of size reuses strings. Above 400 the text grows no further.
        const int points = std::clamp(static_cast<int>(std::lround(lineHeight)), 1, 400);
        TextEntry* entry = Text(text, points, bold, align, stats);
        const float w = static_cast<float>(entry->w) * widthFactor;
        const float h = static_cast<float>(entry->h);
        // The anchor's offset inside the string's box: half the width for centred text, the full
        // height for a lower anchor. The box is shifted by it and turned around it, so the anchor
        // point stays at (x, y) at any angle.
        const SDL_FPoint pivot{w * static_cast<float>(column) / 2, h * static_cast<float>(row) / 2};
        const SDL_FRect dst{x - pivot.x, y - pivot.y, w, h};
        const SDL_Color c = ToSdl(color);
        // Upright and at its own size, the string is laid on the frame as SDL would copy it, without
        // SDL's general blitter, which works out every pixel of the string, clear ones too.
        if (entry->pixels && degrees == 0 && static_cast<int>(w) == entry->w) {
            // Entries keep their pixels only when there is a raster, and so a surface, which is
            // why the surface can be used here without a test.
            const SDL_Surface& s = *entry->pixels;
            BlendText({static_cast<const std::uint32_t*>(s.pixels), s.pitch, s.w, s.h},
                      static_cast<std::uint8_t*>(surface->pixels), surface->pitch, surface->w, surface->h,
                      dst.x, dst.y, {c.r, c.g, c.b, c.a});
            return;
        }
        SDL_Texture* texture = TextureOf(*entry);
        if (!texture) return;
        Flush();
        // Set at every draw, because one texture is shared by all uses of the same string,
        // whatever their colour.
        SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(texture, c.a);
        // SDL turns clockwise for positive angles, hence the minus sign.
        SDL_RenderCopyExF(renderer, texture, nullptr, &dst, -degrees, &pivot, SDL_FLIP_NONE);
    }
};

namespace {
// An off-screen frame and the software renderer that draws its text; false, with nothing made, on
// failure.
bool MakeOffscreen(int width, int height, SDL_Surface*& surface, SDL_Renderer*& renderer) {
    // At least one pixel each way, so a size of 0 still makes a frame. RGBA32 fixes the order of
    // the bytes in memory as red, green, blue, alpha on any machine.
    surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1), 32,
                                             SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        Debug::LogError(std::string("Off-screen frame not made: ") + SDL_GetError());
        return false;
    }
    renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        Debug::LogError(std::string("Software renderer not made: ") + SDL_GetError());
        SDL_FreeSurface(surface);
        // Handed back as null, so the caller does not keep a pointer to the freed surface.
        surface = nullptr;
        return false;
    }
    return true;
}
}  // namespace

// The new system takes over the surface and the renderer and frees both in the end. Returns null
// if either could not be made.
std::unique_ptr<RenderSystem> RenderSystem::CreateOffscreen(Runtime& runtime, int width, int height) {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    if (!MakeOffscreen(width, height, surface, renderer)) return nullptr;
    return std::unique_ptr<RenderSystem>(new RenderSystem(runtime, surface, renderer));
}

// Gives an off-screen frame a new size. The new pair is made before the old one is touched, so a
// failure leaves the system drawing as before. A window's system returns false at once. Pointers
// taken earlier from Surface or Renderer are dead after a success.
bool RenderSystem::Resize(int width, int height) {
    Impl& d = *impl_;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    if (!d.surface || !MakeOffscreen(width, height, surface, renderer)) return false;
    d.DropTexts();  // made by the old renderer
    SDL_DestroyRenderer(d.renderer);
    SDL_FreeSurface(d.surface);
    d.surface = surface;
    d.renderer = renderer;
    // The raster works on the surface's pixels, so it has to be set up again for the new ones.
    d.raster.emplace(surface->pixels, surface->pitch, surface->w, surface->h);
    // A new renderer starts without blending, and the drawing code expects it on.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    d.Size();
    return true;
}

RenderSystem::RenderSystem(Runtime& runtime, SDL_Renderer* renderer)
    : RenderSystem(runtime, nullptr, renderer) {}

// The common constructor: with a surface it owns the pair, without one it draws to the caller's
// renderer. It joins the runtime and becomes the current system last, when the rest is ready for
// use.
RenderSystem::RenderSystem(Runtime& runtime, SDL_Surface* surface, SDL_Renderer* renderer)
    : runtime_(runtime), impl_(std::make_unique<Impl>()) {
    impl_->surface = surface;
    if (surface) impl_->raster.emplace(surface->pixels, surface->pitch, surface->w, surface->h);
    impl_->rimPoints.reserve(128);
    impl_->renderer = renderer;
    impl_->ownsRenderer = surface != nullptr;
    impl_->vertices.reserve(4096);
    impl_->indices.reserve(8192);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    impl_->Size();
    runtime_.AddSystem(this);
    g_current = this;
}

// Leaves the runtime's list before the state goes. If an older system is still alive, it does not
// become current again.
RenderSystem::~RenderSystem() {
    runtime_.RemoveSystem(this);
    if (g_current == this) g_current = nullptr;
}

RenderSystem* RenderSystem::Current() {
    return g_current;
}

int RenderSystem::Width() const {
    impl_->Size();
    return impl_->width;
}
int RenderSystem::Height() const {
    impl_->Size();
    return impl_->height;
}

// Hands the camera the frame's aspect apart from drawing, so it stays right in frames that OnDraw
// skips.
void RenderSystem::OnInput() {
    if (matchCameraAspect) impl_->View(true);
}

void RenderSystem::OnDraw() {
    if (!enabled) return;
    // With drawEvery at 3, frames 0, 3, 6 and so on are drawn. A direct call to DrawFrame passes
    // by both this and enabled.
    if (drawEvery > 1 && Time::FrameCount() % drawEvery != 0) return;
    DrawFrame();
}

// Draws one whole frame: view, background, renderers sorted back to front, then the overlays on
// top. The order of the steps decides what covers what, since there is no depth test.
void RenderSystem::DrawFrame() {
    Impl& d = *impl_;
    ++d.frame;
    d.View(matchCameraAspect);
    // Only these three start again with each frame; textRenders goes on adding up.
    stats_.sprites = stats_.texts = stats_.particles = 0;

    const Camera* cam = Camera::Main();
    const SDL_Color bg = cam ? ToSdl(cam->background) : SDL_Color{0, 0, 0, 255};
    if (d.raster) {
        d.raster->Clear({bg.r, bg.g, bg.b, 255});
    } else {
        SDL_SetRenderDrawColor(d.renderer, bg.r, bg.g, bg.b, 255);
        SDL_RenderClear(d.renderer);
    }
    SDL_SetRenderDrawBlendMode(d.renderer, SDL_BLENDMODE_BLEND);

    // Visible renderers in creation order, then sorted by layer and order (creation breaks ties).
    d.items.clear();
    const std::vector<Component*>& drawables = runtime_.Drawables();
    for (std::size_t i = 0; i < drawables.size(); ++i) {
        Component* component = drawables[i];
        // A disabled component, or one whose object or a parent is inactive, is left out before
        // the sort.
        if (!component->Enabled() || !component->gameObject().ActiveInHierarchy()) continue;
        const auto seq = static_cast<std::uint32_t>(i);
        if (auto* s = dynamic_cast<SpriteRenderer*>(component)) {
            d.items.push_back({SortingLayers::IndexOf(s->sortingLayerName), s->sortingOrder, seq, 0, s});
        } else if (auto* t = dynamic_cast<TextMesh*>(component)) {
            d.items.push_back({SortingLayers::IndexOf(t->sortingLayerName), t->sortingOrder, seq, 1, t});
        } else if (auto* p = dynamic_cast<ParticleSystem*>(component); p && p->ParticleCount() > 0) {
            d.items.push_back({SortingLayers::IndexOf(p->sortingLayerName), p->sortingOrder, seq, 2, p});
        }
    }
    std::sort(d.items.begin(), d.items.end(), [](const Impl::Item& a, const Impl::Item& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        return a.seq < b.seq;
    });

    for (const Impl::Item& item : d.items) {
        if (item.kind == 0) {
            const auto& r = static_cast<const SpriteRenderer&>(*item.component);
            if (r.sprite.shape == SpriteShape::None) continue;
            const GameObject& o = r.gameObject();
            const Vector3 p = o.Position();
            const Vector3 s = o.LossyScale();
            const float radians = o.RotationZ() * kDegToRad;
            const SDL_FPoint center = d.ToScreen(p.x, p.y);
            Placement at{center.x,
                         center.y,
                         std::cos(radians),
                         std::sin(radians),
                         (s.x < 0) != r.flipX ? -1.0f : 1.0f,
                         (s.y < 0) != r.flipY ? -1.0f : 1.0f};
            // The sign of the scale has gone into the mirror factors above, so the half size is
            // always positive.
            const float hx = std::fabs(r.sprite.size.x * s.x) / 2 * d.ppuX;
            const float hy = std::fabs(r.sprite.size.y * s.y) / 2 * d.ppuY;
            if (!d.OnScreen(center.x, center.y, hx, hy, at)) continue;
            // One outline width has to serve both directions, so it grows by the geometric mean of
            // the scales: 4 across and 1 up give 2.
            const float outline = r.sprite.outlineWidth * d.ppuY * std::sqrt(std::fabs(s.x * s.y));
            d.Shape(r.sprite, r.color, hx, hy, outline, at);
            ++stats_.sprites;
        } else if (item.kind == 1) {
            const auto& t = static_cast<const TextMesh&>(*item.component);
            const GameObject& o = t.gameObject();
            const Vector3 p = o.Position();
            const Vector3 s = o.LossyScale();
            const SDL_FPoint at = d.ToScreen(p.x, p.y);
            const float sy = std::fabs(s.y);
            // The vertical scale goes into the font size and only the difference between the two
            // is stretched: a scale of 3 by 2 gives 1.5. A vertical scale of 0 avoids the division
            // and leaves a line height that DrawString turns away.
            const float widthFactor = sy > 0 ? std::fabs(s.x) / sy : 1.0f;
            d.DrawString(t.text, at.x, at.y, t.characterSize * sy * d.ppuY, widthFactor, t.color, t.anchor,
                         t.bold, o.RotationZ(), stats_);
            // Text has no on-screen test, so this also counts strings that end up outside the
            // frame.
            ++stats_.texts;
        } else {
            const auto& ps = static_cast<const ParticleSystem&>(*item.component);
            for (const Particle& particle : ps.Particles()) {
                const SDL_FPoint at = d.ToScreen(particle.position.x, particle.position.y);
                const float radius = particle.size / 2 * d.ppuY;
                if (radius <= 0) continue;
                // Particles are neither turned nor mirrored, so the default cosine, sine and
                // factors do.
                const Placement place{at.x, at.y};
                if (!d.OnScreen(at.x, at.y, radius, radius, place)) continue;
                // Specks too small to show roundness are squares.
                BuildPolygon(radius < 2 ? SpriteShape::Rect : SpriteShape::Ellipse, 0, 0, radius, radius, 0,
                             8, d.outer);
                d.Fan(d.outer, place, ToSdl(particle.color));
                ++stats_.particles;
            }
        }
    }
    // The world's last triangles go out first, so an overlay that uses the renderer directly still
    // lands on top of them.
    d.Flush();
    for (std::size_t i = 0; i < d.overlays.size(); ++i) d.overlays[i].paint(*this);
    d.Flush();
    // Makes SDL carry out what it has queued itself, so the pixels are complete for whoever reads
    // them next.
    SDL_RenderFlush(d.renderer);
    if (d.frame % 60 == 0) d.Evict();
}

// Reads the camera again rather than using the last frame's view, so the answer is right even if
// the camera has moved since.
Vector2 RenderSystem::WorldToScreen(Vector3 world) const {
    impl_->View(matchCameraAspect);
    const SDL_FPoint p = impl_->ToScreen(world.x, world.y);
    return {p.x, p.y};
}

// The inverse of ToScreen, at z = 0. With the numbers given there, (712, 216) comes back as (1,
// 2).
Vector3 RenderSystem::ScreenToWorld(Vector2 screen) const {
    const Impl& d = *impl_;
    impl_->View(matchCameraAspect);
    return {d.centerX + (screen.x - static_cast<float>(d.width) / 2) / d.ppuX,
            d.centerY - (screen.y - static_cast<float>(d.height) / 2) / d.ppuY, 0};
}

// The vertical scale; the horizontal one differs when the camera's aspect is not the frame's.
float RenderSystem::PixelsPerUnit() const {
    impl_->View(matchCameraAspect);
    return impl_->ppuY;
}

Rgba RenderSystem::ReadPixel(int x, int y) const {
    const Impl& d = *impl_;
    Rgba out;
    if (d.surface) {
        // Outside the frame the answer is a default Rgba, the same as when reading a window's
        // pixel fails.
        if (x < 0 || y < 0 || x >= d.surface->w || y >= d.surface->h) return out;
        SDL_LockSurface(d.surface);
        // Rows are pitch bytes apart, which can be more than the width times 4.
        const auto* row = static_cast<const std::uint8_t*>(d.surface->pixels) +
                          static_cast<std::ptrdiff_t>(y) * d.surface->pitch;
        std::uint32_t pixel = 0;
        // Copied as a whole pixel so that SDL can take it apart by the surface's format.
        std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
        SDL_UnlockSurface(d.surface);
        SDL_GetRGBA(pixel, d.surface->format, &out.r, &out.g, &out.b, &out.a);
        return out;
    }
    const SDL_Rect rect{x, y, 1, 1};
    std::uint8_t rgba[4] = {};
    if (SDL_RenderReadPixels(d.renderer, &rect, SDL_PIXELFORMAT_RGBA32, rgba, 4) == 0)
        out = {rgba[0], rgba[1], rgba[2], rgba[3]};
    return out;
}

// Writes the frame as it stands, without drawing it first. Returns false if the pixels cannot be
// read or the file cannot be written.
bool RenderSystem::SaveScreenshot(const std::filesystem::path& file) const {
    const Impl& d = *impl_;
    impl_->Size();
    const int w = d.width, h = d.height;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (d.surface) {
        SDL_LockSurface(d.surface);
        // Converts into rows packed without gaps, w * 4 bytes each, the same layout that the
        // window's path reads.
        const int ok = SDL_ConvertPixels(w, h, d.surface->format->format, d.surface->pixels, d.surface->pitch,
                                         SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4);
        SDL_UnlockSurface(d.surface);
        if (ok != 0) return false;
    } else if (SDL_RenderReadPixels(d.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) != 0) {
        Debug::LogWarning(std::string("Screenshot not taken: ") + SDL_GetError());
        return false;
    }
    // The frame is opaque; a PNG viewer should not show the clear colour's alpha as holes.
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    if (!WritePng(file, w, h, pixels.data())) {
        Debug::LogWarning("Screenshot not written to " + file.string());
        return false;
    }
    return true;
}

SDL_Surface* RenderSystem::Surface() const {
    return impl_->surface;
}
SDL_Renderer* RenderSystem::Renderer() const {
    return impl_->renderer;
}

// Works in screen pixels with y down, as an overlay does. The negated comparisons turn away sizes
// that are zero, negative or not a number.
void RenderSystem::FillRect(Vector2 topLeft, Vector2 size, Color color) {
    Impl& d = *impl_;
    if (!(size.x > 0) || !(size.y > 0)) return;
    d.Rect(topLeft.x, topLeft.y, topLeft.x + size.x, topLeft.y + size.y, ToSdl(color));
}

// Draws a sprite at a place and size in pixels, apart from the camera. On a window its triangles
// can stay queued until something flushes, so it belongs in an overlay, which DrawFrame paints
// after the clear and flushes afterwards.
void RenderSystem::DrawSprite(const Sprite& sprite, Vector2 center, Vector2 sizePixels, Color tint,
                              float rotationDegrees, bool flipX) {
    Impl& d = *impl_;
    const float radians = rotationDegrees * kDegToRad;
    const Placement at{center.x, center.y, std::cos(radians), std::sin(radians), flipX ? -1.0f : 1.0f, 1.0f};
    // Pixels per unit of the sprite, taken from its height: a sprite 2 units high drawn at 100
    // pixels has 50, so an outline of 0.1 units becomes 5 pixels.
    const float scale = sprite.size.y > 0 ? sizePixels.y / sprite.size.y : 0.0f;
    d.Shape(sprite, tint, std::fabs(sizePixels.x) / 2, std::fabs(sizePixels.y) / 2,
            sprite.outlineWidth * scale, at);
}

void RenderSystem::DrawText(std::string_view text, Vector2 position, float lineHeightPixels, Color color,
                            TextAnchor anchor, bool bold) {
    impl_->DrawString(text, position.x, position.y, lineHeightPixels, 1.0f, color, anchor, bold, 0, stats_);
}

// Measures by rasterising the string into the cache, so a single line drawn later at that size is
// already there. The size is that of the picture at the rounded point size; with no font it is
// zero.
Vector2 RenderSystem::MeasureText(std::string_view text, float lineHeightPixels, bool bold) {
    if (text.empty() || lineHeightPixels < 1) return {};
    const int points = std::clamp(static_cast<int>(std::lround(lineHeightPixels)), 1, 400);
    Impl::TextEntry* entry = impl_->Text(text, points, bold, TTF_WRAPPED_ALIGN_LEFT, stats_);
    return {static_cast<float>(entry->w), static_cast<float>(entry->h)};
}

// The width of a single line without rendering it, which is cheaper than MeasureText when many
// candidate lines are tried.
float RenderSystem::LineWidth(std::string_view line, float lineHeightPixels, bool bold) {
    if (line.empty() || lineHeightPixels < 1) return 0;
    const int points = std::clamp(static_cast<int>(std::lround(lineHeightPixels)), 1, 400);
    TTF_Font* font = impl_->FontFor(points, bold);
    if (!font) return 0;
    // Measuring shapes the line anew each time (on the heap), and a text that a tween sizes is
    // measured at the same sizes over and over: each line's width is kept by size.
    std::string& key = impl_->key;
    key.clear();
    key += bold ? 'B' : 'R';
    key += std::to_string(points);
    key += '|';
    // Where the line starts inside the key.
    const std::size_t prefix = key.size();
    key.append(line.data(), line.size());
    auto& widths = impl_->lineWidths;
    if (auto it = widths.find(key); it != widths.end()) return it->second;
    int w = 0, h = 0;
    // SDL_ttf wants a terminated string: the key ends with the line.
    if (TTF_SizeUTF8(font, key.c_str() + prefix, &w, &h) != 0) return 0;
    // Forgetting everything at the limit bounds the memory without tracking ages; the widths still
    // in use are measured again when asked for. A failed measurement is not kept.
    if (widths.size() >= kKeptLineWidths) widths.clear();
    widths.emplace(key, static_cast<float>(w));
    return static_cast<float>(w);
}

// The distance from one baseline to the next as the font gives it, which can differ from the line
// height asked for. 0 without a font.
float RenderSystem::LineSpacing(float lineHeightPixels, bool bold) {
    if (lineHeightPixels < 1) return 0;
    const int points = std::clamp(static_cast<int>(std::lround(lineHeightPixels)), 1, 400);
    TTF_Font* font = impl_->FontFor(points, bold);
    return font ? static_cast<float>(TTF_FontLineSkip(font)) : 0;
}

int RenderSystem::AddOverlay(int order, std::function<void(RenderSystem&)> paint) {
    Impl& d = *impl_;
    const int id = d.nextOverlay++;
    // Keeps the list sorted by order, lowest painted first. upper_bound places an equal order
    // after those already there, so of two equals the later one is painted on top.
    auto pos = std::upper_bound(d.overlays.begin(), d.overlays.end(), order,
                                [](int o, const Impl::Overlay& e) { return o < e.order; });
    d.overlays.insert(pos, {id, order, std::move(paint)});
    return id;
}

void RenderSystem::RemoveOverlay(int id) {
    // An id that is not in the list removes nothing.
    std::erase_if(impl_->overlays, [id](const Impl::Overlay& o) { return o.id == id; });
}

}  // namespace Engine

namespace Engine::Screen {

namespace {
// The frame used when nothing draws: 720 pixels high at the main camera's aspect.
struct Frame {
    // Size in pixels, the camera's position in world units and the pixels per unit each way, the
    // same quantities that Impl::View works out.
    float w, h, cx, cy, ppuX, ppuY;
};
// Lets game code ask for screen positions when there is no render system. A camera with an unset
// aspect or size counts as 16:9 and 5, which gives 1280 by 720 at 72 pixels per unit.
Frame Fallback() {
    const Camera* cam = Camera::Main();
    const float aspect = cam && cam->aspect > 0 ? cam->aspect : 16.0f / 9.0f;
    const float ortho = cam && cam->orthographicSize > 0 ? cam->orthographicSize : 5.0f;
    const Vector3 p = cam ? cam->gameObject().Position() : Vector3{};
    const float h = 720;
    const float w = std::round(h * aspect);
    return {w, h, p.x, p.y, w / (2 * ortho * aspect), h / (2 * ortho)};
}
}  // namespace

int Width() {
    if (RenderSystem* r = RenderSystem::Current()) return r->Width();
    return static_cast<int>(Fallback().w);
}
int Height() {
    if (RenderSystem* r = RenderSystem::Current()) return r->Height();
    return static_cast<int>(Fallback().h);
}
// The fallback repeats the formulas of RenderSystem, so a change to the mapping there has to be
// made here and in ScreenToWorld too.
Vector2 WorldToScreen(Vector3 world) {
    if (RenderSystem* r = RenderSystem::Current()) return r->WorldToScreen(world);
    const Frame f = Fallback();
    return {f.w / 2 + (world.x - f.cx) * f.ppuX, f.h / 2 - (world.y - f.cy) * f.ppuY};
}
Vector3 ScreenToWorld(Vector2 screen) {
    if (RenderSystem* r = RenderSystem::Current()) return r->ScreenToWorld(screen);
    const Frame f = Fallback();
    return {f.cx + (screen.x - f.w / 2) / f.ppuX, f.cy - (screen.y - f.h / 2) / f.ppuY, 0};
}

}  // namespace Engine::Screen
