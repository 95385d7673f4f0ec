// The desktop window: SDL events into the engine's input queue and application state, a runtime
// step per real frame, and our own frame pacing.
#include "runtime/render/window.h"

#include <SDL.h>

#include <algorithm>

#include "platform/input.h"
#include "platform/log.h"
#include "platform/time.h"

namespace Engine {

namespace {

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
        default:
            return Input::Key::Other;
    }
}

}  // namespace

DesktopWindow::DesktopWindow(Runtime& runtime, WindowConfig config)
    : runtime_(runtime), config_(std::move(config)) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Debug::LogError(std::string("No window: SDL video failed to start: ") + SDL_GetError());
        return;
    }
    sdlStarted_ = true;
    std::uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (config_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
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
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        Debug::LogError(std::string("No window renderer: ") + SDL_GetError());
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return;
    }
    render_ = std::make_unique<RenderSystem>(runtime_, renderer_);
}

DesktopWindow::~DesktopWindow() {
    render_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void DesktopWindow::PumpEvents() {
    if (!sdlStarted_) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
}

void DesktopWindow::HandleEvent(const SDL_Event& event) {
    // Window coordinates to frame pixels (they differ on high-density displays).
    int ww = 1, wh = 1, fw = 1, fh = 1;
    if (window_) SDL_GetWindowSize(window_, &ww, &wh);
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &fw, &fh);
    const float sx = ww > 0 ? static_cast<float>(fw) / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? static_cast<float>(fh) / static_cast<float>(wh) : 1.0f;

    switch (event.type) {
        case SDL_QUIT:
            Application::Quit();
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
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
            Input::PushPointer(
                kind, {event.tfinger.x * static_cast<float>(fw), event.tfinger.y * static_cast<float>(fh)},
                static_cast<int>(event.tfinger.fingerId));
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (event.key.repeat) break;
            const Input::Key key = KeyOf(event.key.keysym.sym);
            if (key == Input::Key::F11 && event.type == SDL_KEYDOWN) ToggleFullscreen();
            Input::PushKey(event.type == SDL_KEYDOWN ? Input::Kind::KeyDown : Input::Kind::KeyUp, key);
            break;
        }
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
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
                case SDL_WINDOWEVENT_MAXIMIZED:
                    if (minimised_) {
                        minimised_ = false;
                        runtime_.SetApplicationPause(false);
                    }
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

void DesktopWindow::ToggleFullscreen() {
    if (!window_) return;
    const bool want = !fullscreen_;
    if (SDL_SetWindowFullscreen(window_, want ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        fullscreen_ = want;
    else
        Debug::LogWarning(std::string("Fullscreen not changed: ") + SDL_GetError());
}

bool DesktopWindow::RunFrame() {
    PumpEvents();
    if (Application::QuitRequested()) return false;
    runtime_.Step();
    if (renderer_) SDL_RenderPresent(renderer_);
    Pace();
    return !Application::QuitRequested();
}

std::int64_t DesktopWindow::Run(std::int64_t maxFrames) {
    std::int64_t frames = 0;
    while ((maxFrames <= 0 || frames < maxFrames) && !Application::QuitRequested()) {
        PumpEvents();
        if (Application::QuitRequested()) break;
        runtime_.Step();
        ++frames;
        if (renderer_) SDL_RenderPresent(renderer_);
        Pace();
    }
    return frames;
}

void DesktopWindow::Pace() {
    const std::uint64_t frequency = SDL_GetPerformanceFrequency();
    const int fps = std::max(1, Application::TargetFrameRate());
    const std::uint64_t interval = frequency / static_cast<std::uint64_t>(fps);
    const std::uint64_t now = SDL_GetPerformanceCounter();
    if (nextFrame_ == 0 || now > nextFrame_ + interval * 4) {
        // First frame, or far behind (a stall, a debugger): start the schedule again from now.
        nextFrame_ = now + interval;
        return;
    }
    while (true) {
        const std::uint64_t t = SDL_GetPerformanceCounter();
        if (t >= nextFrame_) break;
        const std::uint64_t left = nextFrame_ - t;
        const auto ms = static_cast<std::uint32_t>(left * 1000 / frequency);
        if (ms > 1)
            SDL_Delay(ms - 1);
        else
            SDL_Delay(0);
    }
    nextFrame_ += interval;
}

}  // namespace Engine
