#pragma once
// The desktop front end: an SDL window with its renderer, the engine's events pumped from it each
// frame, and real frames paced to the target frame rate (vsync may not block, e.g. under the dummy
// video driver, so the loop caps its own rate). Without graphics hardware (no accelerated renderer,
// or OpenGL drawn by the processor) the frame is drawn off screen and copied into the window.
//
// Events: left mouse and touches become pointer down/up/move (mouse events SDL makes from touches
// are dropped), Space, Escape, P and M become keys (the Android back key becomes Escape), F11 toggles
// fullscreen, focus lost/gained and minimise/restore reach the runtime as application focus and
// pause, and closing the window asks the application to quit. While a UI text field has focus,
// SDL's text input is on: typed text (and an input method's composition), the editing keys,
// clipboard paste (Ctrl+V, Shift+Insert), Tab, Enter and Escape go to the field, and the game
// hears no key presses.
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/render/render_system.h"
#include "runtime/runtime.h"

struct SDL_Window;
union SDL_Event;

namespace Engine {

struct WindowConfig {
    std::string title = "Trundlo";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
};

class DesktopWindow {
public:
    explicit DesktopWindow(Runtime& runtime, WindowConfig config = {});
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // False when SDL could not open the window (the reason is logged).
    bool IsOpen() const { return window_ != nullptr; }

    // Pumps the window's events into the engine.
    void PumpEvents();
    // One real frame: events, a runtime step, present, then sleep to the frame rate. False once the
    // application has been asked to quit.
    bool RunFrame();
    // Shows the frame drawn last.
    void Present();
    // Frames until quit, or until maxFrames (> 0) have run. Returns the frames run.
    std::int64_t Run(std::int64_t maxFrames = 0);

    void ToggleFullscreen();
    bool IsFullscreen() const { return fullscreen_; }

    RenderSystem* Renderer() const { return render_.get(); }
    SDL_Window* Window() const { return window_; }
    // Whether the window shows an off-screen frame rather than one an SDL renderer drew.
    bool ShowsOffscreenFrame() const { return render_ && !renderer_; }

    // Handles one SDL event as PumpEvents does.
    void HandleEvent(const SDL_Event& event);
    // Turns SDL's text input on while a text field has focus and off otherwise (PumpEvents does).
    void SyncTextInput();

private:
    void Pace();
    // The frame's size in pixels.
    void FrameSize(int& width, int& height) const;
    // The off-screen frame takes a resized window's size before the next frame.
    void FollowWindowSize();

    Runtime& runtime_;
    WindowConfig config_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<RenderSystem> render_;
    bool sdlStarted_ = false;
    bool resized_ = false;
    bool fullscreen_ = false;
    bool focused_ = true;
    bool minimised_ = false;
    std::uint64_t nextFrame_ = 0;  // performance-counter tick at which the next frame may start
};

}  // namespace Engine
