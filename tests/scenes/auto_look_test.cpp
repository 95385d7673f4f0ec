// The auto as the real Game scene draws it with the shipped assets: an auto-rickshaw on three
// wheels that turn with the road, bouncing as it drives, nose up as it jumps, squashed as it lands.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "flow/input_handler.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "player/player.h"
#include "runtime/render/render_system.h"
#include "scenes/auto_motion.h"
#include "scenes/game_scene.h"
#include "screens/menu_manager.h"
#include "support/engine_fixture.h"

namespace {

using namespace Calvora::Trundlo;
using Calvora::Scenes::AutoMotion;

// Colour channels from 0 to 1 are scaled to 0..255 and rounded before comparing. With the default
// tolerance, 0.5 becomes 128 and accepts 114 to 142, which leaves room for blended edges. Alpha is
// ignored.
bool Near(Engine::Rgba a, Engine::Color c, int tolerance = 14) {
    auto channel = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    return std::abs(a.r - channel(c.r)) <= tolerance && std::abs(a.g - channel(c.g)) <= tolerance &&
           std::abs(a.b - channel(c.b)) <= tolerance;
}

class AutoLookTest : public TestSupport::EngineTest {
protected:
    // The order matters: scenes must be registered before one can be loaded by name, and the
    // player exists only once the Game scene is up. Stepping on to InGame means the tests start
    // with the auto already driving.
    void SetUp() override {
        EXPECT_TRUE(Calvora::Scenes::RegisterScenes({}));
        renderer = Engine::RenderSystem::CreateOffscreen(runtime(), 1280, 720);
        ASSERT_NE(renderer, nullptr);
        // Drawing is switched off while stepping, and the test that needs pixels asks for a frame
        // itself through DrawFrame.
        renderer->enabled = false;
        runtime().LoadSceneNow("Game");
        ASSERT_TRUE(
            runtime().StepUntil([] { return GameController::CurrentGameState() == GameState::InGame; }, 400));
        motion = Player::_instance->gameObject().GetComponent<AutoMotion>();
        ASSERT_NE(motion, nullptr);
        visual = Player::_instance->gameObject().Find("Visual");
        ASSERT_NE(visual, nullptr);
    }
    void TearDown() override { renderer.reset(); }

    std::vector<const Engine::SpriteRenderer*> Wheels() const {
        std::vector<const Engine::SpriteRenderer*> wheels;
        // The list may hold renderers that are disabled or have another shape, so both are checked
        // and the result is what is really drawn as a wheel.
        for (const Engine::SpriteRenderer* r : motion->wheels)
            if (r->Enabled() && r->sprite.shape == Engine::SpriteShape::Wheel) wheels.push_back(r);
        return wheels;
    }
    bool Grounded() const { return Player::_instance->isGrounded; }

    std::unique_ptr<Engine::RenderSystem> renderer;
    // Both pointers are borrowed from the loaded Game scene and are valid only as long as its
    // player is.
    AutoMotion* motion = nullptr;
    Engine::GameObject* visual = nullptr;
};

TEST_F(AutoLookTest, TheDrawnFrameShowsThreeWheelsUnderTheAuto) {
    runtime().StepUntil([this] { return Grounded(); }, 120);
    renderer->DrawFrame();
    const auto wheels = Wheels();
    ASSERT_EQ(wheels.size(), 3u);
    std::vector<float> centres;
    for (const Engine::SpriteRenderer* wheel : wheels) {
        const Engine::Bounds b = wheel->Bounds();
        // Half the smaller side is taken as the radius, and the probes below are placed as
        // fractions of it: 0.8 for the tyre, 0.45 for the rim.
        const float r = std::min(b.extents.x, b.extents.y);  // turned, the box grows; the tyre does not
        const Engine::Vector3 c = wheel->gameObject().Position();
        centres.push_back(c.x);
        // The tyre's lower edge is its own colour whatever the wheel's turn.
        const Engine::Vector2 tyre = renderer->WorldToScreen({c.x, c.y - r * 0.8f, 0});
        EXPECT_TRUE(Near(renderer->ReadPixel(static_cast<int>(tyre.x), static_cast<int>(tyre.y)),
                         wheel->sprite.color))
            << "no tyre under the wheel at x " << c.x;
        // The rim shows between the spokes somewhere around the hub.
        int rim = 0;
        // Eight probes are spaced 45 degrees apart, starting about 22 degrees round. The wheel may
        // stand at any angle, so spokes can cover some of them, and three hits are enough.
        for (int k = 0; k < 8; ++k) {
            const float a = static_cast<float>(k) * 3.14159265f / 4 + 0.39f;
            const Engine::Vector2 p =
                renderer->WorldToScreen({c.x + std::cos(a) * r * 0.45f, c.y + std::sin(a) * r * 0.45f, 0});
            rim += Near(renderer->ReadPixel(static_cast<int>(p.x), static_cast<int>(p.y)),
                        wheel->sprite.outline);
        }
        EXPECT_GE(rim, 3) << "no rim in the wheel at x " << c.x;
    }
    // The wheels are not assumed to come in any order, so the centres are sorted from left to
    // right before the gaps are measured. With a radius of 0.5, the gaps would have to exceed 0.5
    // and 1.5.
    std::sort(centres.begin(), centres.end());
    const float radius = wheels[0]->sprite.size.x / 2;
    EXPECT_GT(centres[1] - centres[0], radius) << "the two rear wheels are drawn as one";
    EXPECT_GT(centres[2] - centres[1], 3 * radius) << "the front wheel sits under the nose, apart";
}

TEST_F(AutoLookTest, WheelsTurnWithTheRoadAndStandWithTheWorld) {
    // Spin falls as the auto drives, so the turn is the old value minus the new. Adding 720 before
    // the modulo handles the wrap: from 5 to 355 gives 370, which is 10 degrees. The result holds
    // for turns of less than a full circle, so the speeds are compared over single frames.
    const auto turned = [this](int frames) {
        const float before = motion->Spin();
        runtime().StepFrames(frames);
        float d = std::fmod(before - motion->Spin() + 720.0f, 360.0f);
        return d;
    };
    const float atStart = turned(1);
    EXPECT_GT(atStart, 0) << "the wheels stand while the auto drives";
    // Spin must also reach the wheel object; otherwise the number could change while the picture
    // stood still.
    EXPECT_FLOAT_EQ(Wheels()[0]->gameObject().LocalRotationZ(), motion->Spin());
    DataManager::_instance->SetLevelSpeed(28);
    EXPECT_GT(turned(1), atStart * 1.5f) << "faster road, faster wheels";
    DataManager::_instance->SetLevelSpeed(0);
    EXPECT_FLOAT_EQ(turned(5), 0) << "the world stands, the wheels too";
}

TEST_F(AutoLookTest, ItBouncesOnTheRoadTiltsOnTakeOffAndSquashesOnLanding) {
    ASSERT_TRUE(runtime().StepUntil([this] { return Grounded(); }, 120));
    float low = 1e9f, high = -1e9f;
    // The loop gives up as soon as the auto leaves the ground, so a jump or fall cannot be
    // mistaken for the bounce.
    for (int i = 0; i < 60 && Grounded(); ++i) {
        runtime().Step();
        low = std::min(low, visual->LocalPosition().y);
        high = std::max(high, visual->LocalPosition().y);
    }
    EXPECT_GT(high - low, 0.02f) << "no bounce on the road";

    // The jump goes in through the input handler, as a tap would, so the path from input to player
    // is covered as well.
    MenuManager::instance->inputHandler->gameObject().GetComponent<InputHandler>()->OnTap();
    float noseUp = 0;
    ASSERT_TRUE(runtime().StepUntil(
        [&] {
            // The tilt is passing, so its peak is collected inside the condition, which runs on
            // each step. The wait ends once the auto is in the air and falling, when the take-off
            // is over.
            noseUp = std::max(noseUp, visual->LocalRotationZ());
            return !Grounded() &&
                   Player::_instance->gameObject().GetComponent<Engine::Rigidbody2D>()->Velocity().y < 0;
        },
        120));
    EXPECT_GT(noseUp, 5) << "no tilt on take-off";
    ASSERT_TRUE(runtime().StepUntil([this] { return Grounded(); }, 120));
    // The wait stops on the step that reports ground contact; one more step lets the motion
    // respond before the squash is read.
    runtime().Step();
    EXPECT_GT(motion->Squash(), 0) << "no squash on landing";
    EXPECT_LT(visual->LocalScale().y, 1);
    EXPECT_GT(visual->LocalScale().x, 1);
    // The squash must be completely gone after 30 frames, with the scale back at exactly 1, or the
    // auto would stay flattened between jumps.
    runtime().StepFrames(30);
    EXPECT_FLOAT_EQ(motion->Squash(), 0);
    EXPECT_FLOAT_EQ(visual->LocalScale().y, 1);
}

}  // namespace
