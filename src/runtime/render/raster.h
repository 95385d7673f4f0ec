#pragma once
// Fills the pixels of an off-screen frame (bytes r, g, b, a) directly, covering and blending them
// exactly as SDL's software renderer does: vertices cut to whole pixels, a pixel taken when its
// centre is inside a triangle, ties on an edge settled by the top-left rule, and SDL's own blend
// arithmetic. SDL tests every pixel of a triangle's bounding box and gives every blended triangle a
// temporary surface of its own; here a shape cut into triangles is filled as one shape where that
// covers the same pixels, a row at a time.
#include <cstdint>
#include <span>
#include <vector>

namespace Engine {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(Rgba, Rgba) = default;
};

struct RasterPoint {
    float x = 0, y = 0;  // frame pixels, origin top left, y down
};

class Raster {
public:
    // A view of width × height pixels whose rows start `pitch` bytes apart.
    Raster(void* pixels, int pitch, int width, int height);

    void Clear(Rgba color);
    // The pixels [left, right) × [top, bottom), blended as SDL blends a filled rectangle unless opaque.
    void FillRect(int left, int top, int right, int bottom, Rgba color);
    // The triangles (centre, rim[i - 1], rim[i]) for every i, rim[-1] being the last point.
    void FillFan(RasterPoint centre, std::span<const RasterPoint> rim, Rgba color);
    // The triangles (a, b, c) and (a, c, d).
    void FillQuad(RasterPoint a, RasterPoint b, RasterPoint c, RasterPoint d, Rgba color);
    void FillTriangle(RasterPoint a, RasterPoint b, RasterPoint c, Rgba color);

    // A vertex in half pixels, as SDL's rasteriser holds it: pixel centres have odd coordinates.
    struct Vertex {
        std::int64_t x = 0, y = 0;
        friend bool operator==(Vertex, Vertex) = default;
    };

private:
    void Triangle(Vertex a, Vertex b, Vertex c, Rgba color);
    // A simple polygon that every row crosses twice at most, its corners running clockwise on
    // screen when `clockwise`.
    void Polygon(std::span<const Vertex> corners, bool clockwise, Rgba color);
    void Span(int y, int left, int right, Rgba color);

    std::uint8_t* pixels_;
    int pitch_, width_, height_;
    std::vector<Vertex> rim_;  // FillFan's corners, kept to spare an allocation per shape
};

}  // namespace Engine
