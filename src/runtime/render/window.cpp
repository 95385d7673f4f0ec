// The desktop window: SDL events into the engine's input queue and application state, a runtime
// step per real frame, and our own frame pacing.
#include "runtime/render/window.h"

#include <SDL.h>

#include <algorithm>
#include <string_view>

#include "platform/input.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace Engine {

namespace {

// Keys without a case arrive as Other instead of being dropped, so the game still learns that some
// key was pressed. The back key of a mobile device counts as Escape.
Input::Key KeyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_SPACE:
            return Input::Key::Space;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Input::Key::Escape;
        case SDLK_p:
            return Input::Key::P;
        case SDLK_F11:
            return Input::Key::F11;
        case SDLK_m:
            return Input::Key::M;
        default:
            return Input::Key::Other;
    }
}

// The editing keys of a focused text field; false for keys that are not.
bool EditKey(const SDL_Keysym& key, UI::Key& out) {
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    switch (key.sym) {
        case SDLK_BACKSPACE:
            out = UI::Key::Backspace;
            return true;
        case SDLK_DELETE:
            out = UI::Key::Delete;
            return true;
        case SDLK_LEFT:
            out = UI::Key::Left;
            return true;
        case SDLK_RIGHT:
            out = UI::Key::Right;
            return true;
        case SDLK_HOME:
            out = UI::Key::Home;
            return true;
        case SDLK_END:
            out = UI::Key::End;
            return true;
        case SDLK_TAB:
            out = shift ? UI::Key::ShiftTab : UI::Key::Tab;
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            out = UI::Key::Enter;
            return true;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            out = UI::Key::Back;  // leaves the field
            return true;
        default:
            return false;
    }
}

// Accepts Ctrl+V, Command+V (the GUI modifier) and Shift+Insert.
bool IsPaste(const SDL_Keysym& key) {
    const bool command = (key.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
    return (command && key.sym == SDLK_v) || ((key.mod & KMOD_SHIFT) && key.sym == SDLK_INSERT);
}

void Paste() {
    // SDL hands over a copy that the caller owns, so it has to go back through SDL_free once the
    // text has been injected.
    char* clip = SDL_GetClipboardText();
    if (!clip) return;
    UI::InjectText(clip);  // the field drops line breaks and other control characters
    SDL_free(clip);
}

// OpenGL that the processor draws (Mesa's llvmpipe or softpipe, as under Xvfb) is no graphics
// hardware: filling the frame ourselves is faster.
bool DrawnByProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
    // A test for a prefix, so "opengles2" passes as well as "opengl". For other backends there is
    // no GL name to ask for, and they count as hardware, as does any renderer that cannot be
    // identified further down.
    if (std::string_view(info.name).rfind("opengl", 0) != 0) return false;
    // The renderer's context is current once it is made.
    using GetString = const unsigned char* (*)(unsigned);
    // Looked up at run time through SDL, so the program need not link against an OpenGL library.
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned kGlRenderer = 0x1F01;
    const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
    if (!name) return false;
    const std::string_view gl(reinterpret_cast<const char*>(name));
    for (std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (gl.find(soft) != std::string_view::npos) return true;
    return false;
}

}  // namespace

// Tries three ways to show a frame, in order: an accelerated renderer, an off-screen frame copied
// to the window's surface, and SDL's software renderer. A failure is logged and returns early with
// the remaining members unset, which the other methods and the destructor test for.
DesktopWindow::DesktopWindow(Runtime& runtime, WindowConfig config)
    : runtime_(runtime), config_(std::move(config)) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Debug::LogError(std::string("No window: SDL video failed to start: ") + SDL_GetError());
        return;
    }
    sdlStarted_ = true;
    std::uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (config_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // A size of zero or less in the configuration is raised to 1 pixel.
    window_ = SDL_CreateWindow(config_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               std::max(config_.width, 1), std::max(config_.height, 1), flags);
    if (!window_) {
        Debug::LogError(std::string("No window: ") + SDL_GetError());
        return;
    }
    fullscreen_ = config_.fullscreen;
    std::uint32_t rendererFlags = SDL_RENDERER_ACCELERATED;
    if (config_.vsync) rendererFlags |= SDL_RENDERER_PRESENTVSYNC;
    renderer_ = SDL_CreateRenderer(window_, -1, rendererFlags);
    if (renderer_ && DrawnByProcessor(renderer_)) {
        // This renderer has to go before the window's surface is requested below, because SDL does
        // not allow a window's surface and a renderer to be used together. Setting the pointer to
        // null also selects the surface path in FrameSize and Present.
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (!renderer_) {
        // The window's pixels as X11 and the other drivers hand them out, not through a texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (const SDL_Surface* pixels = SDL_GetWindowSurface(window_))
            render_ = RenderSystem::CreateOffscreen(runtime_, pixels->w, pixels->h);
        // Copied as it is: the frame is opaque.
        if (render_) SDL_SetSurfaceBlendMode(render_->Surface(), SDL_BLENDMODE_NONE);
    }
    if (!render_) {
        // Reached with a working accelerated renderer, which is then simply wrapped, or with none
        // after the off-screen frame could not be made; only the second case creates a software
        // renderer.
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) {
            Debug::LogError(std::string("No window renderer: ") + SDL_GetError());
            SDL_DestroyWindow(window_);
            window_ = nullptr;
            return;
        }
        render_ = std::make_unique<RenderSystem>(runtime_, renderer_);
    }
    // SDL starts with text input on; it runs only while a text field has focus.
    SDL_StopTextInput();
}

DesktopWindow::~DesktopWindow() {
    // Goes first, because the render system may draw with renderer_ but does not own it. The
    // renderer then goes before its window, and SDL's video after both.
    render_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void DesktopWindow::PumpEvents() {
    if (!sdlStarted_) return;
    // Done before polling, so that text input is already on or off to match the field's focus when
    // the events are read.
    SyncTextInput();
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
}

void DesktopWindow::HandleEvent(const SDL_Event& event) {
    // Window coordinates to frame pixels (they differ on high-density displays).
    int ww = 1, wh = 1, fw = 1, fh = 1;
    if (window_) SDL_GetWindowSize(window_, &ww, &wh);
    FrameSize(fw, fh);
    // Frame pixels per window unit: a window 800 wide with a frame of 1600 gives 2, so a click at
    // x = 100 is pushed as 200.
    const float sx = ww > 0 ? static_cast<float>(fw) / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? static_cast<float>(fh) / static_cast<float>(wh) : 1.0f;

    switch (event.type) {
        case SDL_QUIT:
            Application::Quit();
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL also reports touches as mouse events. Those are dropped here and under motion,
            // as the finger cases below push them already; otherwise one tap would count twice.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
            Input::PushPointer(
                event.type == SDL_MOUSEBUTTONDOWN ? Input::Kind::PointerDown : Input::Kind::PointerUp,
                {static_cast<float>(event.button.x) * sx, static_cast<float>(event.button.y) * sy},
                Input::kMousePointer);
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) break;
            Input::PushPointer(
                Input::Kind::PointerMove,
                {static_cast<float>(event.motion.x) * sx, static_cast<float>(event.motion.y) * sy},
                Input::kMousePointer);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            const Input::Kind kind = event.type == SDL_FINGERDOWN ? Input::Kind::PointerDown
                                     : event.type == SDL_FINGERUP ? Input::Kind::PointerUp
                                                                  : Input::Kind::PointerMove;
            // SDL gives finger positions as fractions of the window from 0 to 1, so they are
            // multiplied by the frame's size and not by sx and sy. The finger's id keeps several
            // touches apart.
            Input::PushPointer(
                kind, {event.tfinger.x * static_cast<float>(fw), event.tfinger.y * static_cast<float>(fh)},
                static_cast<int>(event.tfinger.fingerId));
            break;
        }
        case SDL_TEXTINPUT:
            if (UI::WantsTextInput()) UI::InjectText(event.text.text);
            break;
        case SDL_TEXTEDITING:
            if (UI::WantsTextInput()) UI::SetComposition(event.edit.text);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A focused field takes the keys (held ones repeat); the game hears none of them then,
            // so typing a space or a "p" neither jumps nor pauses. Releases always reach it.
            UI::Key edit{};
            // Only editing keys and paste are handled here. Printable characters come separately
            // as SDL_TEXTINPUT, so injecting them here too would double them.
            if (event.type == SDL_KEYDOWN && UI::WantsTextInput()) {
                if (IsPaste(event.key.keysym))
                    Paste();
                else if (EditKey(event.key.keysym, edit))
                    UI::InjectKey(edit);
                // Fullscreen still works while typing. Repeats are ignored, or holding the key
                // would keep switching back and forth.
                if (event.key.keysym.sym == SDLK_F11 && !event.key.repeat) ToggleFullscreen();
                break;
            }
            if (event.key.repeat) break;
            const Input::Key key = KeyOf(event.key.keysym.sym);
            // The key is also pushed to the input queue below, so the game sees F11 as well.
            if (key == Input::Key::F11 && event.type == SDL_KEYDOWN) ToggleFullscreen();
            Input::PushKey(event.type == SDL_KEYDOWN ? Input::Kind::KeyDown : Input::Kind::KeyUp, key);
            break;
        }
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // The runtime is told only of changes: a second loss in a row finds focused_
                    // already false and is ignored. The minimised state below works the same way.
                    if (focused_) {
                        focused_ = false;
                        runtime_.SetApplicationFocus(false);
                    }
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    if (!focused_) {
                        focused_ = true;
                        runtime_.SetApplicationFocus(true);
                    }
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (!minimised_) {
                        minimised_ = true;
                        runtime_.SetApplicationPause(true);
                    }
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                // A minimised window can come back maximised, and this too has to end the pause.
                case SDL_WINDOWEVENT_MAXIMIZED:
                    if (minimised_) {
                        minimised_ = false;
                        runtime_.SetApplicationPause(false);
                    }
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // Only noted here. However many size events one pump delivers,
                    // FollowWindowSize then resizes the frame once, before the next step.
                    resized_ = true;
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

// Brings SDL's text input in line with whether a field wants it. The rectangle is sent on every
// call while one does, since the field can move; starting and stopping happen only on a change.
void DesktopWindow::SyncTextInput() {
    const bool wanted = UI::WantsTextInput();
    if (wanted) {
        // Where the input method shows its window: under the field, in window coordinates.
        const UI::Rect r = UI::TextInputRect();
        int ww = 1, wh = 1, fw = 1, fh = 1;
        if (window_) SDL_GetWindowSize(window_, &ww, &wh);
        FrameSize(fw, fh);
        // The inverse of the scale in HandleEvent: a frame of 1600 in a window 800 wide gives 0.5,
        // so a field at x = 300 is reported at 150.
        const float sx = fw > 0 ? static_cast<float>(ww) / static_cast<float>(fw) : 1.0f;
        const float sy = fh > 0 ? static_cast<float>(wh) / static_cast<float>(fh) : 1.0f;
        SDL_Rect area{static_cast<int>(r.x * sx), static_cast<int>(r.y * sy), static_cast<int>(r.width * sx),
                      static_cast<int>(r.height * sy)};
        SDL_SetTextInputRect(&area);
    }
    if (wanted == (SDL_IsTextInputActive() == SDL_TRUE)) return;
    if (wanted)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

void DesktopWindow::ToggleFullscreen() {
    if (!window_) return;
    const bool want = !fullscreen_;
    // A flag of 0 returns to a normal window. fullscreen_ changes only when SDL reports success,
    // so after a failure the next toggle tries the same switch again.
    if (SDL_SetWindowFullscreen(window_, want ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        fullscreen_ = want;
    else
        Debug::LogWarning(std::string("Fullscreen not changed: ") + SDL_GetError());
}

// Leaves both values alone when there is neither a renderer nor a frame, so callers set them
// beforehand; those here start from 1.
void DesktopWindow::FrameSize(int& width, int& height) const {
    if (renderer_) {
        SDL_GetRendererOutputSize(renderer_, &width, &height);
    } else if (render_) {
        width = render_->Width();
        height = render_->Height();
    }
}

void DesktopWindow::FollowWindowSize() {
    if (!resized_) return;
    // Cleared before the work, so a failed resize is logged once and not retried until the next
    // size event.
    resized_ = false;
    if (!ShowsOffscreenFrame()) return;
    // Asked for again, because SDL invalidates a window's earlier surface when the window is
    // resized.
    const SDL_Surface* pixels = SDL_GetWindowSurface(window_);
    if (!pixels || !render_->Resize(pixels->w, pixels->h)) {
        Debug::LogError(std::string("The frame does not follow the window's size: ") + SDL_GetError());
        return;
    }
    // The blend mode belongs to the surface, so it is set again on the one the render system holds
    // after resizing.
    SDL_SetSurfaceBlendMode(render_->Surface(), SDL_BLENDMODE_NONE);
}

void DesktopWindow::Present() {
    if (renderer_) {
        SDL_RenderPresent(renderer_);
    } else if (render_) {
        // Fetched for each frame and not kept, for a pointer from before a resize would no longer
        // be valid. The window is updated only if the copy succeeded.
        SDL_Surface* pixels = SDL_GetWindowSurface(window_);
        if (pixels && SDL_BlitSurface(render_->Surface(), nullptr, pixels, nullptr) == 0)
            SDL_UpdateWindowSurface(window_);
    }
}

// One turn of the loop for a caller that runs its own. A quit found among the events returns false
// before the step; a quit requested during the step still presents that frame and then returns
// false.
bool DesktopWindow::RunFrame() {
    PumpEvents();
    if (Application::QuitRequested()) return false;
    FollowWindowSize();
    runtime_.Step();
    Present();
    Pace();
    return !Application::QuitRequested();
}

// A maxFrames of zero or less means no limit. The result counts the steps made, so a quit that
// arrives with the events adds none.
std::int64_t DesktopWindow::Run(std::int64_t maxFrames) {
    std::int64_t frames = 0;
    while ((maxFrames <= 0 || frames < maxFrames) && !Application::QuitRequested()) {
        PumpEvents();
        if (Application::QuitRequested()) break;
        FollowWindowSize();
        runtime_.Step();
        ++frames;
        Present();
        Pace();
    }
    return frames;
}

void DesktopWindow::Pace() {
    const std::uint64_t frequency = SDL_GetPerformanceFrequency();
    // At least 1, as the rate is a divisor on the next line.
    const int fps = std::max(1, Application::TargetFrameRate());
    const std::uint64_t interval = frequency / static_cast<std::uint64_t>(fps);
    const std::uint64_t now = SDL_GetPerformanceCounter();
    // At 60 frames a second the limit is four intervals, about 67 ms behind. Without this restart,
    // a long stall would be followed by a burst of frames with no waiting until the schedule had
    // caught up.
    if (nextFrame_ == 0 || now > nextFrame_ + interval * 4) {
        // First frame, or far behind (a stall, a debugger): start the schedule again from now.
        nextFrame_ = now + interval;
        return;
    }
    while (true) {
        const std::uint64_t t = SDL_GetPerformanceCounter();
        // Leaves before the subtraction, which is unsigned and would wrap to a huge wait once the
        // time has passed.
        if (t >= nextFrame_) break;
        const std::uint64_t left = nextFrame_ - t;
        // Whole milliseconds end before the frame's time (waking takes a fraction of one); only the
        // last fraction is waited out by yielding.
        const auto ms = static_cast<std::uint32_t>(left * 1000 / frequency);
        // With 2.4 ms left this sleeps for 2, and the following turns pass 0, which just yields,
        // until the time is reached.
        SDL_Delay(ms);
    }
    // Advances from the planned time and not from now, so small delays do not add up: after a
    // frame that ends 3 ms late, the next wait is 3 ms shorter.
    nextFrame_ += interval;
}

}  // namespace Engine
