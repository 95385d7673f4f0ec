// The per-frame input queue, and the desktop window's translation of SDL events into it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "runtime/render/window.h"
#include "support/engine_fixture.h"

namespace {

namespace Input = Engine::Input;

// Input is cleared on both sides of each test, so events still queued and keys still held by one
// case cannot reach the next.
class InputQueueTest : public TestSupport::EngineTest {
protected:
    void SetUp() override { Input::Reset(); }
    void TearDown() override { Input::Reset(); }
};

// Records what the input stage of each frame saw.
class Recorder : public Engine::FrameSystem {
public:
    // The events are copied out, because Events() shows just the current frame's and has other
    // contents after the next step.
    void OnInput() override { frames.emplace_back(Input::Events().begin(), Input::Events().end()); }
    std::vector<std::vector<Input::InputEvent>> frames;
};

TEST_F(InputQueueTest, EventsArriveInTheNextFrameOnlyInOrder) {
    Recorder recorder;
    // The runtime is handed a pointer to a local object. It has to be removed again before the
    // recorder goes out of scope.
    runtime().AddSystem(&recorder);
    Input::PushPointer(Input::Kind::PointerDown, {10, 20}, 3);
    Input::PushKey(Input::Kind::KeyDown, Input::Key::Space);
    EXPECT_TRUE(Input::Events().empty());  // not before the frame they belong to
    runtime().Step();
    Input::PushPointer(Input::Kind::PointerUp, {11, 21}, 3);  // between frames: for the next one
    runtime().Step();
    runtime().Step();
    // This comes before the ASSERT checks because a failing ASSERT returns from the test at once,
    // which would leave the runtime holding a pointer to a dead recorder.
    runtime().RemoveSystem(&recorder);
    // Three steps give three records of two, one and no events. The empty third shows that an
    // event is delivered once and then dropped.
    ASSERT_EQ(recorder.frames.size(), 3u);
    ASSERT_EQ(recorder.frames[0].size(), 2u);
    EXPECT_EQ(recorder.frames[0][0].kind, Input::Kind::PointerDown);
    EXPECT_EQ(recorder.frames[0][0].position, (Engine::Vector2{10, 20}));
    EXPECT_EQ(recorder.frames[0][0].pointerId, 3);
    EXPECT_EQ(recorder.frames[0][1].key, Input::Key::Space);
    ASSERT_EQ(recorder.frames[1].size(), 1u);
    EXPECT_EQ(recorder.frames[1][0].kind, Input::Kind::PointerUp);
    EXPECT_TRUE(recorder.frames[2].empty());
}

// Each row is one frame: what is pushed before the step, then the state expected after it. Held
// and pointer are levels that last across frames, while down and up are true just for the frame in
// which the change arrives.
TEST_F(InputQueueTest, KeyAndPointerStateFollowTheFrames) {
    struct Frame {
        std::vector<Input::InputEvent> push;
        bool held, down, up, pointer;
    };
    const Input::InputEvent spaceDown{.kind = Input::Kind::KeyDown, .key = Input::Key::Space};
    const Input::InputEvent spaceUp{.kind = Input::Kind::KeyUp, .key = Input::Key::Space};
    // Neither pointer event names a pointer id, so press and release share the default one and the
    // release ends that press.
    const Input::InputEvent press{.kind = Input::Kind::PointerDown, .position = {5, 5}};
    const Input::InputEvent release{.kind = Input::Kind::PointerUp, .position = {6, 6}};
    const Frame frames[] = {
        {{spaceDown, press}, true, true, false, true},
        {{}, true, false, false, true},
        {{spaceUp, release}, false, false, true, false},
        {{spaceDown, spaceUp}, false, true, true, false},  // a quick tap within one frame
        {{}, false, false, false, false},
    };
    int n = 0;
    for (const Frame& f : frames) {
        // The row index, counted from 0, is attached to any failure within this pass.
        SCOPED_TRACE(n++);
        for (const auto& e : f.push) Input::Push(e);
        runtime().Step();
        EXPECT_EQ(Input::GetKey(Input::Key::Space), f.held);
        EXPECT_EQ(Input::GetKeyDown(Input::Key::Space), f.down);
        EXPECT_EQ(Input::GetKeyUp(Input::Key::Space), f.up);
        EXPECT_EQ(Input::AnyPointerDown(), f.pointer);
        EXPECT_FALSE(Input::GetKeyDown(Input::Key::Escape));
    }
    // The last two frames carry no pointer events, so the position of the release at {6, 6} is
    // kept rather than cleared.
    EXPECT_EQ(Input::PointerPosition(), (Engine::Vector2{6, 6}));
}

// Two kinds of state must go with the old runtime: P, which a frame has already taken in and which
// is still held, and Escape, which is queued but has not been seen by a frame. Had Escape
// survived, the step after the restart would list it.
TEST_F(InputQueueTest, ARestartedRuntimeDropsTheOldQueue) {
    Input::PushKey(Input::Kind::KeyDown, Input::Key::P);
    runtime().StepFrames(3);
    Input::PushKey(Input::Kind::KeyDown, Input::Key::Escape);
    EXPECT_TRUE(Input::GetKey(Input::Key::P));
    Restart();
    runtime().Step();
    EXPECT_FALSE(Input::GetKey(Input::Key::P));
    EXPECT_TRUE(Input::Events().empty());
}

// Sees the application focus and pause calls.
class AppState : public Engine::Component {
public:
    std::vector<std::string> calls;
    void OnApplicationFocus(bool focused) override { calls.push_back(focused ? "focus" : "blur"); }
    void OnApplicationPause(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
};

class DesktopWindowTest : public InputQueueTest {
protected:
    void SetUp() override {
        InputQueueTest::SetUp();
        window_ = std::make_unique<Engine::DesktopWindow>(runtime(),
                                                          Engine::WindowConfig{.width = 320, .height = 180});
        // A skip raised in SetUp keeps the test body from running, yet TearDown still runs. Tests
        // may therefore use window_ without checking it.
        if (!window_->IsOpen()) GTEST_SKIP() << "no SDL video driver for a window here";
    }
    void TearDown() override {
        // The window was built on runtime(), so it is destroyed first, while that runtime still
        // exists.
        window_.reset();
        InputQueueTest::TearDown();
    }
    std::unique_ptr<Engine::DesktopWindow> window_;
};

// Six SDL events go in and four input events come out. The mouse copy of a touch and the repeated
// key-down are dropped, and the rest keep the order in which they were handled.
TEST_F(DesktopWindowTest, MouseTouchAndKeysBecomeInputEventsWithoutTouchDuplicates) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
    e.button.x = 40;
    e.button.y = 30;
    window_->HandleEvent(e);
    e.button.which = SDL_TOUCH_MOUSEID;  // the copy SDL makes of a touch: dropped
    window_->HandleEvent(e);
    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.fingerId = 2;
    // SDL gives finger positions as fractions of the window, unlike the mouse's window
    // coordinates, so the two need different scaling to reach the renderer's pixels.
    f.tfinger.x = 0.5f;
    f.tfinger.y = 0.25f;
    window_->HandleEvent(f);
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.sym = SDLK_SPACE;
    window_->HandleEvent(k);
    k.key.repeat = 1;  // auto-repeat is not a new press
    window_->HandleEvent(k);
    k.key.repeat = 0;
    // The back key is reported to the game as Escape, which the last check below confirms.
    k.key.keysym.sym = SDLK_AC_BACK;
    window_->HandleEvent(k);
    runtime().Step();

    const auto events = Input::Events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, Input::Kind::PointerDown);
    EXPECT_EQ(events[0].pointerId, Input::kMousePointer);
    // Mouse coordinates are in window units and 320 is the configured width, so this is the number
    // of renderer pixels per unit. With a renderer 640 wide, x = 40 would become 80.
    const float sx = static_cast<float>(window_->Renderer()->Width()) / 320;
    EXPECT_FLOAT_EQ(events[0].position.x, 40 * sx);
    EXPECT_EQ(events[1].kind, Input::Kind::PointerDown);
    EXPECT_EQ(events[1].pointerId, 2);
    EXPECT_FLOAT_EQ(events[1].position.x, 0.5f * static_cast<float>(window_->Renderer()->Width()));
    EXPECT_EQ(events[2].key, Input::Key::Space);
    EXPECT_EQ(events[3].key, Input::Key::Escape);
}

TEST_F(DesktopWindowTest, FocusMinimiseAndQuitReachTheApplication) {
    auto* app = Engine::CreateObject("app")->AddComponent<AppState>();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    // Focus is lost twice in a row but reported once, so five window events lead to four calls.
    for (auto w : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED,
                   SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED}) {
        e.window.event = static_cast<Uint8>(w);
        window_->HandleEvent(e);
    }
    EXPECT_EQ(app->calls, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
    EXPECT_FALSE(Engine::Application::QuitRequested());
    SDL_Event q{};
    q.type = SDL_QUIT;
    // The quit event just sets the request. The loop learns of it from RunFrame, which then
    // returns false.
    window_->HandleEvent(q);
    EXPECT_TRUE(Engine::Application::QuitRequested());
    EXPECT_FALSE(window_->RunFrame());
}

TEST_F(DesktopWindowTest, RunsFramesDrawingIntoTheWindow) {
    auto* cam = Engine::CreateObject("Main Camera")->AddComponent<Engine::Camera>();
    cam->background = {0, 1, 0, 1};
    const auto before = Engine::Time::FrameCount();
    // Run returns the number of frames it ran, and the engine's own frame count must have moved by
    // the same amount.
    EXPECT_EQ(window_->Run(3), 3);
    EXPECT_EQ(Engine::Time::FrameCount(), before + 3);
    window_->ToggleFullscreen();
    window_->ToggleFullscreen();
    EXPECT_FALSE(window_->IsFullscreen());
}

TEST_F(DesktopWindowTest, AFocusedFieldTakesTextEditingKeysAndPasteAndTheGameHearsNoKeys) {
    Recorder recorder;
    runtime().AddSystem(&recorder);
    Engine::GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
    auto* field =
        Engine::UI::CreateInputField(canvas, "Field", "", Engine::UI::PlaceAt({0.5f, 0.5f}, {}, {800, 120}));
    // Sends a key-down with no matching key-up. Typed characters come separately through the text
    // lambda, as SDL reports them in events of their own.
    auto key = [&](SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        SDL_Event k{};
        k.type = SDL_KEYDOWN;
        k.key.keysym.sym = sym;
        k.key.keysym.mod = mod;
        k.key.repeat = repeat;
        window_->HandleEvent(k);
    };
    auto text = [&](const char* typed) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        SDL_strlcpy(t.text.text, typed, sizeof t.text.text);
        window_->HandleEvent(t);
    };
    text("ignored");  // no field has focus
    // Text input is checked after PumpEvents each time, since a change of focus is not expected to
    // show in SDL before that call.
    window_->PumpEvents();
    EXPECT_FALSE(SDL_IsTextInputActive()) << "text input stays off while no field has focus";

    field->ActivateInputField();
    window_->PumpEvents();
    EXPECT_TRUE(SDL_IsTextInputActive());
    // The key-downs for space and p add no characters, as the text events do that. The field goes
    // "a b", "a bp", then "a " after two backspaces. Left puts the caret before the space, Delete
    // removes it, and the paste follows the remaining "a".
    key(SDLK_SPACE);
    text("a b");
    key(SDLK_p);
    text("p");
    key(SDLK_BACKSPACE);
    key(SDLK_BACKSPACE, KMOD_NONE, 1);  // a held key repeats
    key(SDLK_LEFT);
    key(SDLK_DELETE);
    // The trailing newline must not end up in the field: the expected text stops at 12.
    SDL_SetClipboardText("zrt_12\n");
    key(SDLK_v, KMOD_LCTRL);
    runtime().Step();
    EXPECT_EQ(field->text, "azrt_12");
    // Escape takes the focus from the field and is used up by that, so the final loop must not
    // find it among the game's keys either.
    key(SDLK_ESCAPE);
    runtime().Step();
    EXPECT_FALSE(field->IsFocused());
    window_->PumpEvents();
    EXPECT_FALSE(SDL_IsTextInputActive());
    runtime().RemoveSystem(&recorder);
    for (const auto& frame : recorder.frames)
        for (const auto& e : frame) EXPECT_NE(e.kind, Input::Kind::KeyDown) << "a key reached the game";
}

}  // namespace
