#pragma once
// In-app web views: a component that shows one web page over the game. A backend does the loading
// and drawing (the desktop page model, a scripted one in tests, a device's native view); the view
// tells its listeners every address a page starts to load, redirects included, reports screen
// rotations, and asks before the user closes it. Also here: the system browser and the address the
// platform launched the application with.
#include <functional>
#include <memory>
#include <string>

#include "platform/event.h"
#include "platform/object.h"

namespace Engine::Web {

enum class Edge { None, Top, Left, Bottom, Right };
enum class Orientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

// Screen pixels, origin top left.
struct Frame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Frame&, const Frame&) = default;
};

class WebView;

// Loads and presents the pages of one view. Notifications go back through the view's Notify* calls,
// never from inside Load (a view reports a page start in a later frame, as a real one does).
class Driver {
public:
    virtual ~Driver() = default;
    virtual void Load(const std::string& url) = 0;
    virtual void ApplyFrame(const Frame& /*frame*/) {}
    virtual void Show(bool /*fade*/, Edge /*edge*/, float /*duration*/) {}
    virtual void Hide(bool /*fade*/, Edge /*edge*/, float /*duration*/) {}
};

// Process-wide: makes the driver of each new view and knows the screen.
class Backend {
public:
    virtual ~Backend() = default;
    virtual std::unique_ptr<Driver> CreateDriver(WebView& view) = 0;
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
};

// Not owned. A backend unsets itself when destroyed; views made without one load nothing.
void SetBackend(Backend* backend);
Backend* CurrentBackend();
// The screen in pixels; 0 without a backend.
int ScreenWidth();
int ScreenHeight();

class WebView : public Component {
public:
    // Answers the user's wish to close the view; true lets it close.
    using ShouldCloseHandler = std::function<bool(WebView& view)>;

    WebView();
    ~WebView() override;

    void Awake() override;

    // The frame takes effect at UpdateFrame.
    void SetFrame(int x, int y, int width, int height);
    void UpdateFrame();
    const Frame& AppliedFrame() const { return applied_; }

    void Load(const std::string& url);
    // Animated over `duration` seconds of unscaled time; `completed` runs when the animation ends.
    void Show(bool fade, Edge edge, float duration, std::function<void()> completed = {});
    void Hide(bool fade, Edge edge, float duration, std::function<void()> completed = {});
    bool IsShowing() const { return showing_; }
    // The address last started (the last load or the last page start reported).
    const std::string& Url() const { return url_; }

    // Every address a page of this view starts to load, the final redirect included.
    Event<WebView&, const std::string&> OnPageStarted;
    Event<WebView&, Orientation> OnOrientationChanged;
    // Without a handler the view always closes.
    void SetShouldClose(ShouldCloseHandler handler) { shouldClose_ = std::move(handler); }

    // From the backend.
    void NotifyPageStarted(const std::string& url);
    void NotifyOrientationChanged(Orientation orientation);
    // The user's back or close gesture: asks the should-close handler; returns whether it closed.
    bool RequestClose();
    Driver* GetDriver() const { return driver_.get(); }

private:
    void Animate(float duration, std::function<void()> completed);

    std::unique_ptr<Driver> driver_;
    Frame pending_;
    Frame applied_;
    bool showing_ = false;
    std::string url_;
    ShouldCloseHandler shouldClose_;
};

// Opens an http(s) address in the user's browser, outside the game. Other schemes are refused.
// Returns whether the browser could be started.
bool OpenInSystemBrowser(const std::string& url);
// Replaces how the browser is opened (tests, hosts with their own); empty restores the default,
// which runs xdg-open with the address as its one argument, without a shell.
using BrowserOpener = std::function<bool(const std::string& url)>;
void SetBrowserOpener(BrowserOpener opener);

// The address the platform launched (or re-opened) the application with, as a host sets it when the
// system hands the game a deep link. Take reads and clears it in one step.
void SetLaunchUrl(std::string url);
std::string TakeLaunchUrl();

}  // namespace Engine::Web
