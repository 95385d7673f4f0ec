// Pause and resume in the real Game scene with the shipped assets: how long the way back takes, what
// the countdown shows, and what becomes of a hold across the pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/game_controller.h"
#include "flow/input_handler.h"
#include "flow/resume_count_down.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "player/player.h"
#include "runtime/render/render_system.h"
#include "scenes/game_scene.h"
#include "screens/menu_manager.h"
#include "support/engine_fixture.h"

namespace {

using namespace Calvora::Trundlo;

// Drives pause and resume through injected taps, keys and pointers, and counts frames to measure
// how long the game takes to play again. The fixture brings the scene to InGame before a test body
// runs, and Pause and Resume then move it to Paused and back, so a test can repeat the pair within
// one run. Timing, input state and the drawn countdown are checked on top of that cycle. Frame
// counts stand for time at 60 frames a second.
constexpr int kFramesPerSecond = 60;

class ResumeTest : public TestSupport::EngineTest {
protected:
    // Scenes must be registered before one can be loaded by name. The menu and input pointers
    // belong to the scene just loaded, so they are fetched anew for each test.
    void SetUp() override {
        EXPECT_TRUE(Calvora::Scenes::RegisterScenes({}));
        runtime().LoadSceneNow("Game");
        ASSERT_TRUE(
            runtime().StepUntil([] { return GameController::CurrentGameState() == GameState::InGame; }, 400));
        menu = MenuManager::instance;
        ASSERT_NE(menu, nullptr);
        input = menu->inputHandler->gameObject().GetComponent<InputHandler>();
        ASSERT_NE(input, nullptr);
    }
    // The hold handler counts into a local variable of the test body, so the subscription must not
    // stay on the action after the test.
    void TearDown() override { listening_.Release(); }

    void Pause() {
        Engine::UI::InjectTap(menu->pauseButton->gameObject());
        ASSERT_TRUE(
            runtime().StepUntil([] { return GameController::CurrentGameState() == GameState::Paused; }, 5));
    }
    // Frames from the resume press until the game plays again; -1 if it never does in a minute.
    int Resume(const std::function<void()>& press) {
        // The press itself takes no frame and the first step counts as 1, so a return of 180 means
        // three seconds. The -1 for a timeout fails the callers' check for a result above 0.
        press();
        for (int frames = 1; frames <= 60 * kFramesPerSecond; ++frames) {
            runtime().Step();
            if (GameController::CurrentGameState() == GameState::InGame) return frames;
        }
        return -1;
    }

    MenuManager* menu = nullptr;
    InputHandler* input = nullptr;
    Engine::Subscriptions listening_;
};

TEST_F(ResumeTest, EveryWayBackPlaysAgainWithinFourSecondsOfFrames) {
    struct Case {
        const char* name;
        std::function<void()> press;
    };
    const Case cases[] = {
        {"resume button", [this] { Engine::UI::InjectTap(menu->resumeButton->gameObject()); }},
        {"P", [] { Engine::Input::PushKey(Engine::Input::Kind::KeyDown, Engine::Input::Key::P); }},
        {"back key", [] { Engine::UI::InjectKey(Engine::UI::Key::Back); }},
    };
    // The cases share one run: each resume has to end in InGame, or the next Pause would have
    // nothing to pause.
    for (const Case& c : cases) {
        Pause();
        // Ten idle frames show that the pause holds by itself before the way back is tried.
        runtime().StepFrames(10);
        ASSERT_EQ(GameController::CurrentGameState(), GameState::Paused) << c.name << " stays paused";
        const int frames = Resume(c.press);
        EXPECT_GT(frames, 0) << c.name;
        // With the lower bound below, the accepted range is 135 to 240 frames. A timeout of -1
        // would pass this line, which is why the check above 0 stands beside it.
        EXPECT_LE(frames, 4 * kFramesPerSecond) << c.name;
        // Each digit stands about a second.
        EXPECT_GE(frames, 3 * kFramesPerSecond * 3 / 4) << c.name;
        EXPECT_EQ(Engine::Time::TimeScale(), 1) << c.name;
        runtime().StepFrames(5);
    }
}

TEST_F(ResumeTest, AHoldLiftedWhilePausedIsUpAfterTheResumeAndOneKeptDownHolds) {
    int holds = 0;
    listening_ += InputHandler::OnTapHoldAction.Subscribe([&] { ++holds; });
    const Engine::Vector2 view = Engine::UI::ViewSize();
    const float x = view.x / 2, y = view.y * 0.8f;
    // Both cases use the same pointer id, so each has to end with the finger up before the next
    // one can press again.
    for (bool liftWhilePaused : {true, false}) {
        Engine::UI::InjectPointerDown(x, y, 7);
        runtime().StepFrames(3);
        ASSERT_TRUE(input->isPointerDown);
        // The input handler and the player each report the finger, so both are checked before the
        // pause and after a lift.
        ASSERT_TRUE(Player::_instance->OnInputPointerDown());
        Pause();
        if (liftWhilePaused) Engine::UI::InjectPointerUp(x, y, 7);
        runtime().StepFrames(3);
        ASSERT_GT(Resume([] { Engine::Input::PushKey(Engine::Input::Kind::KeyDown, Engine::Input::Key::P); }),
                  0);
        // Clears what was counted before the pause and during the countdown, so only the ten
        // frames after the resume matter.
        holds = 0;
        runtime().StepFrames(10);
        if (liftWhilePaused) {
            EXPECT_FALSE(input->isPointerDown);
            EXPECT_FALSE(Player::_instance->OnInputPointerDown()) << "the auto still thinks a finger is down";
            EXPECT_EQ(holds, 0) << "hold events with no finger down";
        } else {
            EXPECT_TRUE(input->isPointerDown);
            // A held finger gives one hold event a frame, so ten frames give exactly ten.
            EXPECT_EQ(holds, 10) << "a finger still down keeps holding";
            Engine::UI::InjectPointerUp(x, y, 7);
            runtime().StepFrames(2);
            EXPECT_FALSE(input->isPointerDown);
        }
    }
}

// The resume countdown drawn by the software renderer: a light digit on the dark disc inside the
// ring, a different one for each second.
TEST_F(ResumeTest, TheCountdownImageShowsADigit) {
    auto renderer = Engine::RenderSystem::CreateOffscreen(runtime(), 1280, 720);
    ASSERT_NE(renderer, nullptr);
    runtime().Step();
    Pause();
    Engine::UI::InjectTap(menu->resumeButton->gameObject());
    runtime().Step();
    const auto* count = menu->resumeCountDown->GetComponent<ResumeCountDown>();
    ASSERT_TRUE(menu->resumeCountDown->ActiveInHierarchy());
    const auto* rect = menu->resumeCountDown->GetComponent<Engine::UI::RectTransform>();
    ASSERT_NE(rect, nullptr);

    std::vector<std::vector<bool>> digits;
    for (int index = 0; index < 3; ++index) {
        // Waits for the countdown to reach each image in turn, with up to two seconds for each,
        // and then draws that very frame.
        ASSERT_TRUE(runtime().StepUntil([&] { return count->spriteIndex == index; }, 2 * kFramesPerSecond));
        renderer->DrawFrame();
        const Engine::UI::Rect r = rect->ScreenRect();
        // The middle of the ring: the disc and the digit on it.
        std::vector<bool> light;
        int lit = 0, dark = 0;
        // Covers the middle 40 percent both ways: a 100 by 100 rectangle is read from 30 to 69,
        // which is 1600 pixels and leaves the ring out.
        for (int py = static_cast<int>(r.y + r.height * 0.3f); py < static_cast<int>(r.y + r.height * 0.7f);
             ++py)
            for (int px = static_cast<int>(r.x + r.width * 0.3f); px < static_cast<int>(r.x + r.width * 0.7f);
                 ++px) {
                const Engine::Rgba p = renderer->ReadPixel(px, py);
                const bool isLight = p.r > 200 && p.g > 200 && p.b > 200;
                light.push_back(isLight);
                lit += isLight;
                // Dark means the three channels add up to less than 300. A middle grey such as
                // (150, 150, 150) counts as neither light nor dark, so blended edges do not help
                // either total.
                dark += p.r + p.g + p.b < 300;
            }
        const int all = static_cast<int>(light.size());
        // Of 1600 pixels more than 80 must be light and more than 320 dark, so a blank or evenly
        // filled disc fails.
        EXPECT_GT(lit, all / 20) << "no digit drawn in image " << index;
        EXPECT_GT(dark, all / 5) << "no disc behind the digit in image " << index;
        digits.push_back(std::move(light));
    }
    // Compares the light and dark masks pixel by pixel, so an index that moves on while the
    // picture stays the same is caught.
    EXPECT_NE(digits[0], digits[1]);
    EXPECT_NE(digits[1], digits[2]);
}

}  // namespace
