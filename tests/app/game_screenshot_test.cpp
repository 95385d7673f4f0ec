// The Game scene drawn by the software renderer: not blank, with the auto and the road where the
// scene puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>

#include "flow/count_down.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "player/player.h"
#include "runtime/render/render_system.h"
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

}  // namespace
