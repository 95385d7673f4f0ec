// The Game scene drawn by the software renderer: not blank, with the auto and the road where the
// scene puts them, and the same whether the off-screen frame fills its shapes itself or SDL's
// renderer draws them.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>

#include "flow/count_down.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "player/player.h"
#include "runtime/render/render_system.h"
#include "runtime/render/window.h"
#include "scenes/game_scene.h"
#include "support/engine_fixture.h"

namespace {

using Calvora::Trundlo::Player;

Engine::Rgba Expected(const Engine::SpriteRenderer& r) {
    auto channel = [](float s, float t) { return static_cast<std::uint8_t>(std::lround(s * t * 255)); };
    return {channel(r.sprite.color.r, r.color.r), channel(r.sprite.color.g, r.color.g),
            channel(r.sprite.color.b, r.color.b), 255};
}

bool Near(Engine::Rgba a, Engine::Rgba b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

class GameScreenshotTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EXPECT_TRUE(Calvora::Scenes::RegisterScenes({}));
        renderer = Engine::RenderSystem::CreateOffscreen(runtime(), 1280, 720);
        ASSERT_NE(renderer, nullptr);
        runtime().LoadSceneNow("Game");
    }
    void TearDown() override { renderer.reset(); }
    std::unique_ptr<Engine::RenderSystem> renderer;
};

TEST_F(GameScreenshotTest, FramesShowTheAutoOnTheRoad) {
    runtime().StepFrames(240);  // past the countdown, driving
    renderer->DrawFrame();

    std::set<std::uint32_t> colours;
    for (int y = 0; y < 720; y += 16)
        for (int x = 0; x < 1280; x += 16) {
            const Engine::Rgba p = renderer->ReadPixel(x, y);
            colours.insert(p.r << 16 | p.g << 8 | p.b);
        }
    EXPECT_GT(colours.size(), 20u) << "the frame is nearly blank";

    const Engine::GameObject* body = Player::_instance->gameObject().Find("Visual/Body");
    ASSERT_NE(body, nullptr);
    const auto* autoRenderer = body->GetComponent<Engine::SpriteRenderer>();
    ASSERT_NE(autoRenderer, nullptr);
    const Engine::Bounds bounds = autoRenderer->Bounds();
    // The middle of the cabin, below the open side.
    const Engine::Vector2 autoPixel = renderer->WorldToScreen(
        {bounds.center.x - bounds.extents.x * 0.5f, bounds.center.y - bounds.extents.y * 0.4f, 0});
    EXPECT_TRUE(Near(renderer->ReadPixel(static_cast<int>(autoPixel.x), static_cast<int>(autoPixel.y)),
                     Expected(*autoRenderer)))
        << "the auto is not drawn at " << autoPixel.x << "," << autoPixel.y;
    EXPECT_LT(autoPixel.x, 1280 / 3) << "the auto should stay near the left edge";

    // The road runs under the auto's wheels across the whole width, darker than the sky.
    const Engine::Vector2 below = renderer->WorldToScreen({bounds.center.x, bounds.Min().y - 1.4f, 0});
    const Engine::Rgba sky = renderer->ReadPixel(640, 2);
    for (int x : {20, 400, 800, 1260}) {
        const Engine::Rgba road = renderer->ReadPixel(x, static_cast<int>(below.y));
        EXPECT_FALSE(Near(road, sky, 30)) << "no road at x " << x;
        EXPECT_LT(road.r + road.g + road.b, sky.r + sky.g + sky.b) << "x " << x;
    }

    TestSupport::TempDir dir;
    const auto file = dir.Path() / "frame.png";
    ASSERT_TRUE(renderer->SaveScreenshot(file));
    std::ifstream in(file, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

// An off-screen frame fills its shapes straight into its pixels; a window's renderer is handed
// them as triangles and rectangles. The shipped scene must look the same both ways: SDL's blend
// routines, picked by processor, may round a channel differently by a step or two.
TEST_F(GameScreenshotTest, TheOffscreenFrameMatchesSdlsOwnDrawingOfIt) {
    SDL_Surface* sdlFrame = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(sdlFrame, nullptr) << SDL_GetError();
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(sdlFrame);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    runtime().Step();  // the UI takes the off-screen frame for its overlay, then the other one too
    {
        Engine::RenderSystem throughSdl(runtime(), sdl);
        renderer->enabled = throughSdl.enabled = false;
        const SDL_Surface* own = renderer->Surface();
        ASSERT_NE(own, nullptr);
        // The countdown, the road, and past the first crash with the game-over screen up.
        for (int frame = 2; frame <= 1200; ++frame) {
            runtime().Step();
            if (frame % 150 != 0) continue;
            renderer->DrawFrame();
            throughSdl.DrawFrame();
            int differing = 0;
            for (int y = 0; y < 720; ++y) {
                const auto* a = static_cast<const std::uint8_t*>(own->pixels) + y * own->pitch;
                const auto* b = static_cast<const std::uint8_t*>(sdlFrame->pixels) + y * sdlFrame->pitch;
                for (int x = 0; x < 1280 * 4; x += 4)
                    if (!std::equal(a + x, a + x + 3, b + x,
                                    [](int u, int v) { return std::abs(u - v) <= 2; }))
                        ++differing;
            }
            EXPECT_EQ(differing, 0) << "frame " << frame;
            EXPECT_EQ(renderer->FrameStats().sprites, throughSdl.FrameStats().sprites) << "frame " << frame;
        }
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(sdlFrame);
}

// Pixels of the frame the window shows that differ, in red, green or blue, from the off-screen frame.
int DifferingPixels(SDL_Surface* window, const SDL_Surface* offscreen) {
    if (window->w != offscreen->w || window->h != offscreen->h) return window->w * window->h;
    int differing = 0;
    for (int y = 0; y < window->h; ++y)
        for (int x = 0; x < window->w; ++x) {
            std::uint32_t a = 0, b = 0;
            std::memcpy(&a, static_cast<const std::uint8_t*>(window->pixels) + y * window->pitch + x * 4, 4);
            std::memcpy(
                &b, static_cast<const std::uint8_t*>(offscreen->pixels) + y * offscreen->pitch + x * 4, 4);
            Engine::Rgba p, q;
            SDL_GetRGB(a, window->format, &p.r, &p.g, &p.b);
            SDL_GetRGB(b, offscreen->format, &q.r, &q.g, &q.b);
            if (p != q) ++differing;
        }
    return differing;
}

// With no graphics hardware (the dummy video driver has none) the window shows the frame drawn off
// screen, pixel for pixel, and after a resize at the new size.
TEST_F(GameScreenshotTest, AWindowWithoutGraphicsHardwareShowsTheOffscreenFrame) {
    runtime().Step();  // the UI paints on the off-screen frame, then on the window's too
    Engine::DesktopWindow window(runtime(), Engine::WindowConfig{.width = 1280, .height = 720});
    if (!window.IsOpen()) GTEST_SKIP() << "no SDL video driver for a window here";
    ASSERT_TRUE(window.ShowsOffscreenFrame());
    renderer->enabled = false;
    // The countdown, the road, and past the first crash with the game-over screen up.
    for (int frame = 2; frame <= 1200; ++frame) {
        runtime().Step();
        if (frame % 150 != 0) continue;
        window.Present();
        renderer->DrawFrame();
        EXPECT_EQ(DifferingPixels(SDL_GetWindowSurface(window.Window()), renderer->Surface()), 0)
            << "frame " << frame;
    }

    auto small = Engine::RenderSystem::CreateOffscreen(runtime(), 640, 360);
    ASSERT_NE(small, nullptr);
    small->enabled = false;
    SDL_SetWindowSize(window.Window(), 640, 360);
    window.RunFrame();  // the UI paints on the small frame too from this one on
    EXPECT_EQ(window.Renderer()->Width(), 640);
    EXPECT_EQ(window.Renderer()->Height(), 360);
    small->DrawFrame();
    EXPECT_EQ(DifferingPixels(SDL_GetWindowSurface(window.Window()), small->Surface()), 0);
}

}  // namespace
