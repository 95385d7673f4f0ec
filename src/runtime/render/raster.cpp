// Rows of pixels filled between a shape's edges, each edge stepped from row to row in exact
// integer arithmetic, so that a pixel is covered exactly when SDL's per-pixel edge test covers it.
#include "runtime/render/raster.h"

#include <algorithm>
#include <cstring>

namespace Engine {

namespace {

using Vertex = Raster::Vertex;

// Far beyond any frame: keeps the cut to whole pixels defined for any coordinate.
constexpr float kFar = 1 << 24;

// SDL cuts a vertex to whole pixels towards zero and counts in half pixels from there.
Vertex Cut(RasterPoint p) {
    const auto whole = [](float v) {
        const float kept = v > -kFar ? (v < kFar ? v : kFar) : -kFar;  // NaN lands on -kFar
        return static_cast<std::int64_t>(static_cast<int>(kept)) * 2;
    };
    return {whole(p.x), whole(p.y)};
}

// (b - a) × (p - a); positive when p lies clockwise of a→b on screen (y down).
std::int64_t Cross(Vertex a, Vertex b, Vertex p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

int Sign(std::int64_t v) {
    return (v > 0) - (v < 0);
}

// Whether pixel centres exactly on the edge a→b belong to the shape (SDL's top-left rule).
bool TopLeft(Vertex a, Vertex b, bool clockwise) {
    if (clockwise) return (a.y == b.y && a.x < b.x) || b.y < a.y;
    return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

std::int64_t FloorDiv(std::int64_t n, std::int64_t d) {  // d > 0
    const std::int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

std::uint32_t Pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    const std::uint8_t bytes[4] = {r, g, b, a};
    std::uint32_t packed;
    std::memcpy(&packed, bytes, 4);
    return packed;
}

// Every other byte of two pixels: SWAR lanes of 16 bits, wide enough for a byte times a byte.
constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;

// n pixels of one colour, sixteen bytes at a time.
void Fill(std::uint32_t* p, std::size_t n, std::uint32_t packed) {
    const std::uint32_t four[4] = {packed, packed, packed, packed};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) std::memcpy(p + i, four, sizeof four);
    for (; i < n; ++i) p[i] = packed;
}

// Blends n pixels two at a time: blend(lanes) turns every other byte of two pixels into its share
// of the result, and `add` (the colour's share, in both halves) is added to it.
template <typename Blend>
void BlendRow(std::uint32_t* p, std::size_t n, std::uint32_t add, Blend blend) {
    const std::uint64_t add2 = static_cast<std::uint64_t>(add) * 0x0000000100000001ull;
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        std::uint64_t v;
        std::memcpy(&v, p + i, 8);
        v = add2 + blend(v & kEvenBytes) + (blend((v >> 8) & kEvenBytes) << 8);
        std::memcpy(p + i, &v, 8);
    }
    if (i < n) {
        const std::uint64_t v = p[i];
        p[i] = static_cast<std::uint32_t>(add + blend(v & kEvenBytes) + (blend((v >> 8) & kEvenBytes) << 8));
    }
}

// More corners than any shape has; a rim with more is drawn a triangle at a time.
constexpr std::size_t kMaxCorners = 128;

// Where one edge bounds the rows it crosses. A pixel x of row y is on the inner side when
// 2k·x >= -m(y) with m linear in y; the bound floor(m / |2k|) is stepped exactly from row to row.
// Left uninitialised until Walk fills it: a shape's edges live in a buffer on the stack.
struct EdgeWalk {
    std::int64_t q, r;    // floor(m / d) and its remainder at the current row
    std::int64_t dq, dr;  // the same for m's change per row
    std::int64_t d;
    std::int64_t m0, dm;  // m at row 0, and per row
    int firstRow, endRow;
    bool left;  // bounds from the left (x >= -q), else from the right (x <= q)

    void Start(int row) {
        const std::int64_t m = m0 + dm * row;
        q = FloorDiv(m, d);
        r = m - q * d;
    }
    void Step() {
        q += dq;
        r += dr;
        if (r >= d) {
            r -= d;
            ++q;
        }
    }
    std::int64_t Bound() const { return left ? -q : q; }
};

// The edge a→b (not level) of a shape whose corners run clockwise when `clockwise`.
EdgeWalk Walk(Vertex a, Vertex b, bool clockwise) {
    const std::int64_t s = clockwise ? 1 : -1;
    const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
    const std::int64_t k = -s * dy;
    const std::int64_t bias = TopLeft(a, b, clockwise) ? 0 : -1;
    EdgeWalk w;
    w.left = k > 0;
    w.d = 2 * (k > 0 ? k : -k);
    // m(y) = s·dx·(2y + 1 - a.y) + k·(1 - a.x) + bias
    w.dm = 2 * s * dx;
    w.m0 = s * dx * (1 - a.y) + k * (1 - a.x) + bias;
    w.firstRow = static_cast<int>(std::min(a.y, b.y) / 2);
    w.endRow = static_cast<int>(std::max(a.y, b.y) / 2);
    w.dq = FloorDiv(w.dm, w.d);
    w.dr = w.dm - w.dq * w.d;
    w.q = w.r = 0;
    return w;
}

}  // namespace

Raster::Raster(void* pixels, int pitch, int width, int height)
    : pixels_(static_cast<std::uint8_t*>(pixels)), pitch_(pitch), width_(width), height_(height) {
    rim_.reserve(128);
}

void Raster::Clear(Rgba color) {
    const std::uint32_t packed = Pack(color.r, color.g, color.b, color.a);
    for (int y = 0; y < height_; ++y)
        Fill(reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_),
             static_cast<std::size_t>(width_), packed);
}

// SDL's blended rectangle: colour·a/255 + destination·(255 - a)/255 per channel, alpha
// a + destination alpha·(255 - a)/255.
void Raster::FillRect(int left, int top, int right, int bottom, Rgba color) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    if (left >= right || top >= bottom || color.a == 0) return;
    const std::size_t count = static_cast<std::size_t>(right - left);
    if (color.a == 255) {
        const std::uint32_t packed = Pack(color.r, color.g, color.b, 255);
        for (int y = top; y < bottom; ++y)
            Fill(reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_) + left,
                 count, packed);
        return;
    }
    const unsigned a = color.a, keep = 255 - a;
    const std::uint32_t add =
        Pack(static_cast<std::uint8_t>(color.r * a / 255), static_cast<std::uint8_t>(color.g * a / 255),
             static_cast<std::uint8_t>(color.b * a / 255), color.a);
    // x / 255 for x up to 255 · 255 is (x + 1 + x / 256) / 256.
    const auto kept = [keep](std::uint64_t lanes) {
        const std::uint64_t t = lanes * keep;
        return ((t + 0x0001000100010001ull + ((t >> 8) & kEvenBytes)) >> 8) & kEvenBytes;
    };
    for (int y = top; y < bottom; ++y)
        BlendRow(reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_) + left,
                 count, add, kept);
}

// SDL blends a triangle by blitting it from a surface of its own: (colour·a >> 8) +
// (destination·(255 - a) >> 8) per channel, the alpha channel's colour being 255.
void Raster::Span(int y, int left, int right, Rgba color) {
    left = std::max(left, 0);
    right = std::min(right, width_);
    if (left >= right) return;
    auto* p = reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_) + left;
    const std::size_t count = static_cast<std::size_t>(right - left);
    if (color.a == 255) {
        Fill(p, count, Pack(color.r, color.g, color.b, 255));
        return;
    }
    if (color.a == 0) return;
    const unsigned a = color.a, keep = 255 - a;
    const std::uint32_t add =
        Pack(static_cast<std::uint8_t>(color.r * a >> 8), static_cast<std::uint8_t>(color.g * a >> 8),
             static_cast<std::uint8_t>(color.b * a >> 8), static_cast<std::uint8_t>(255 * a >> 8));
    BlendRow(p, count, add, [keep](std::uint64_t lanes) { return (lanes * keep >> 8) & kEvenBytes; });
}

// A row whose centre line crosses the polygon meets one edge bounding it from the left and one
// from the right, never a corner: centre lines have odd half-pixel heights and corners even ones.
void Raster::Polygon(std::span<const Vertex> corners, bool clockwise, Rgba color) {
    EdgeWalk walks[kMaxCorners];
    EdgeWalk* lefts[kMaxCorners];
    EdgeWalk* rights[kMaxCorners];
    const std::size_t n = corners.size();
    std::size_t count = 0, leftCount = 0, rightCount = 0;
    int top = height_, bottom = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vertex a = corners[i], b = corners[(i + 1) % n];
        if (a.y == b.y) continue;
        EdgeWalk* walk = &walks[count++];
        *walk = Walk(a, b, clockwise);
        (walk->left ? lefts[leftCount++] : rights[rightCount++]) = walk;
        top = std::min(top, walk->firstRow);
        bottom = std::max(bottom, walk->endRow);
    }
    const auto byRow = [](const EdgeWalk* x, const EdgeWalk* y) { return x->firstRow < y->firstRow; };
    std::sort(lefts, lefts + leftCount, byRow);
    std::sort(rights, rights + rightCount, byRow);
    top = std::max(top, 0);
    bottom = std::min(bottom, height_);
    std::size_t li = 0, ri = 0;
    EdgeWalk* l = nullptr;
    EdgeWalk* r = nullptr;
    for (int y = top; y < bottom; ++y) {
        if (!l || y >= l->endRow) {
            while (li < leftCount && lefts[li]->endRow <= y) ++li;
            if (li == leftCount) return;
            l = lefts[li++];
            l->Start(y);
        }
        if (!r || y >= r->endRow) {
            while (ri < rightCount && rights[ri]->endRow <= y) ++ri;
            if (ri == rightCount) return;
            r = rights[ri++];
            r->Start(y);
        }
        const std::int64_t from = std::max<std::int64_t>(l->Bound(), 0);
        const std::int64_t to = std::min<std::int64_t>(r->Bound() + 1, width_);
        if (from < to) Span(y, static_cast<int>(from), static_cast<int>(to), color);
        l->Step();
        r->Step();
    }
}

void Raster::Triangle(Vertex a, Vertex b, Vertex c, Rgba color) {
    const std::int64_t area = Cross(a, b, c);
    if (area == 0) return;
    const Vertex corners[3] = {a, b, c};
    Polygon(corners, area > 0, color);
}

void Raster::FillTriangle(RasterPoint a, RasterPoint b, RasterPoint c, Rgba color) {
    Triangle(Cut(a), Cut(b), Cut(c), color);
}

namespace {

// Whether the outline heads down in one run of edges and up in another, so that every row crosses
// it twice at most and a row's pixels lie between one edge of each run.
bool DownThenUp(std::span<const Vertex> corners) {
    const std::size_t n = corners.size();
    int changes = 0, last = 0, first = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int heading = Sign(corners[(i + 1) % n].y - corners[i].y);
        if (heading == 0) continue;
        if (last != 0 && heading != last) ++changes;
        if (first == 0) first = heading;
        last = heading;
    }
    if (last != first) ++changes;
    return changes == 2;
}

}  // namespace

// The fan's triangles share their edges from the centre, and the top-left rule gives each pixel
// on a shared edge to one of the two. So when the triangles all turn one way (the rim goes round
// the centre once, never doubling back), they cover the rim's polygon once, and filling that
// polygon covers the same pixels.
void Raster::FillFan(RasterPoint centre, std::span<const RasterPoint> rim, Rgba color) {
    const Vertex c = Cut(centre);
    // Points that land on the same pixel corner make triangles of no area, which draw nothing.
    rim_.clear();
    for (const RasterPoint& p : rim) {
        const Vertex v = Cut(p);
        if (rim_.empty() || v != rim_.back()) rim_.push_back(v);
    }
    while (rim_.size() > 1 && rim_.front() == rim_.back()) rim_.pop_back();
    const std::size_t n = rim_.size();
    int sign = 0;
    bool whole = n >= 3 && n <= kMaxCorners;
    for (std::size_t i = 0; i < n && whole; ++i) {
        const int s = Sign(Cross(c, rim_[(i + n - 1) % n], rim_[i]));
        if (s == 0 || (sign != 0 && s != sign)) whole = false;
        sign = s;
    }
    if (whole && DownThenUp(rim_)) {
        Polygon(rim_, sign > 0, color);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) Triangle(c, rim_[(i + n - 1) % n], rim_[i], color);
}

void Raster::FillQuad(RasterPoint a, RasterPoint b, RasterPoint c, RasterPoint d, Rgba color) {
    const Vertex corners[4] = {Cut(a), Cut(b), Cut(c), Cut(d)};
    const int first = Sign(Cross(corners[0], corners[1], corners[2]));
    const int second = Sign(Cross(corners[0], corners[2], corners[3]));
    // Both turning one way, the triangles lie on either side of their shared edge: a simple polygon.
    if (first != 0 && first == second && DownThenUp(corners)) {
        Polygon(corners, first > 0, color);
        return;
    }
    Triangle(corners[0], corners[1], corners[2], color);
    Triangle(corners[0], corners[2], corners[3], color);
}

}  // namespace Engine
