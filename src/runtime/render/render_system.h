#pragma once
// Draws the world at frame stage 7: every active, enabled sprite renderer, text mesh and particle
// system, in sorting order, through the main camera, onto an SDL renderer. Then the screen-space
// overlays (the UI) in their order.
//
// Two targets: an off-screen software surface (headless runs, screenshots, tests, and a window
// without graphics hardware, which shows it; needs no SDL video driver) and a renderer that a
// desktop window owns.
//
// The view: the main camera's position is the centre of the frame, its orthographicSize is half the
// frame height in world units and its aspect is kept equal to the frame's width / height.
//
// Destroy the system before its runtime.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/math.h"
#include "platform/render.h"
#include "runtime/render/raster.h"
#include "runtime/runtime.h"

struct SDL_Renderer;
struct SDL_Surface;

namespace Engine {

class RenderSystem : public FrameSystem {
public:
    struct Stats {
        int sprites = 0;               // sprite renderers drawn in the last frame
        int texts = 0;                 // text meshes drawn in the last frame
        int particles = 0;             // particles drawn in the last frame
        std::int64_t textRenders = 0;  // strings rasterised since creation (cache misses)
    };

    // An off-screen frame of width × height pixels on the software renderer.
    static std::unique_ptr<RenderSystem> CreateOffscreen(Runtime& runtime, int width, int height);
    // Draws with a renderer owned by the caller (the desktop window), which presents the frame.
    RenderSystem(Runtime& runtime, SDL_Renderer* renderer);
    ~RenderSystem() override;
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    // The most recently created live render system, or null.
    static RenderSystem* Current();

    void OnInput() override;
    void OnDraw() override;
    // Draws the frame now (OnDraw does this every drawEvery frames while enabled).
    void DrawFrame();

    bool enabled = true;
    int drawEvery = 1;
    bool matchCameraAspect = true;

    int Width() const;
    int Height() const;
    // World units to frame pixels (origin top left, y down) through the main camera, and back.
    Vector2 WorldToScreen(Vector3 world) const;
    Vector3 ScreenToWorld(Vector2 screen) const;
    float PixelsPerUnit() const;

    // The last drawn frame.
    Rgba ReadPixel(int x, int y) const;
    bool SaveScreenshot(const std::filesystem::path& file) const;
    // The off-screen surface (null for a window's renderer).
    SDL_Surface* Surface() const;
    // The off-screen frame at another size from now on (a window's that was resized); false, and
    // nothing changed, when it is not off screen or cannot be made.
    bool Resize(int width, int height);
    SDL_Renderer* Renderer() const;

    // Screen-space painting for overlays, in frame pixels.
    void FillRect(Vector2 topLeft, Vector2 size, Color color);
    void DrawSprite(const Sprite& sprite, Vector2 center, Vector2 sizePixels, Color tint,
                    float rotationDegrees = 0, bool flipX = false);
    void DrawText(std::string_view text, Vector2 position, float lineHeightPixels, Color color,
                  TextAnchor anchor = TextAnchor::UpperLeft, bool bold = false);
    // Width and height in pixels of the text as DrawText would draw it.
    Vector2 MeasureText(std::string_view text, float lineHeightPixels, bool bold = false);
    // The advance of one line of text, without drawing it (cheap: nothing is rasterised), and the
    // distance between the lines DrawText draws at that size. 0 when no font is at hand.
    float LineWidth(std::string_view line, float lineHeightPixels, bool bold = false);
    float LineSpacing(float lineHeightPixels, bool bold = false);

    // Painted after the world, lowest order first. Returns an id for RemoveOverlay.
    int AddOverlay(int order, std::function<void(RenderSystem&)> paint);
    void RemoveOverlay(int id);

    const Stats& FrameStats() const { return stats_; }

    struct Impl;

private:
    RenderSystem(Runtime& runtime, SDL_Surface* surface, SDL_Renderer* renderer);

    Runtime& runtime_;
    std::unique_ptr<Impl> impl_;
    Stats stats_;
};

}  // namespace Engine
