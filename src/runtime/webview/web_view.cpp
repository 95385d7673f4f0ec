// The web view component, the backend registry, the system browser and the launch address.
#include "platform/webview.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/log.h"
#include "platform/routine.h"

extern char** environ;

namespace Engine::Web {

namespace {
Backend* g_backend = nullptr;
BrowserOpener g_opener;
std::string g_launchUrl;
std::vector<pid_t> g_browserChildren;

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    // Only the text is lowered, so the prefix must be passed in lower case.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// Children of earlier opens that have ended; reaped here so none stays a zombie for long.
void ReapBrowsers() {
    // WNOHANG keeps this from blocking: 0 means the child still runs and stays listed. A pid means
    // it was reaped, and -1 that it cannot be waited for; both drop the entry.
    std::erase_if(g_browserChildren, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// xdg-open gets the address as its own argv entry: no shell ever sees it, so nothing in it is
// interpreted. Its stdin and stdout are /dev/null, so a text-mode browser cannot take the console.
bool SpawnXdgOpen(const std::string& url) {
    ReapBrowsers();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    // argv needs writable char pointers, so the const address is copied; both strings outlive the
    // spawn call.
    std::string address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so strerror gets rc and not errno.
    if (rc != 0) {
        Debug::LogError(std::string("Could not open the system browser: xdg-open: ") + std::strerror(rc));
        return false;
    }
    g_browserChildren.push_back(pid);
    return true;
}

}  // namespace

void SetBackend(Backend* backend) {
    g_backend = backend;
}
Backend* CurrentBackend() {
    return g_backend;
}
int ScreenWidth() {
    return g_backend ? g_backend->ScreenWidth() : 0;
}
int ScreenHeight() {
    return g_backend ? g_backend->ScreenHeight() : 0;
}

WebView::WebView() = default;
WebView::~WebView() = default;

// The driver comes from whichever backend is installed at this moment. Without one driver_ stays
// null, and the methods below still keep their state but skip the driver.
void WebView::Awake() {
    if (g_backend)
        driver_ = g_backend->CreateDriver(*this);
    else
        Debug::LogWarning("Web view \"" + gameObject().Name() + "\" has no backend; it shows nothing");
}

// Only stores the frame; the driver sees it at UpdateFrame, so several changes can be applied as
// one.
void WebView::SetFrame(int x, int y, int width, int height) {
    pending_ = Frame{x, y, width, height};
}

void WebView::UpdateFrame() {
    applied_ = pending_;
    if (driver_) driver_->ApplyFrame(applied_);
}

void WebView::Load(const std::string& url) {
    url_ = url;
    if (driver_) driver_->Load(url);
}

void WebView::Show(bool fade, Edge edge, float duration, std::function<void()> completed) {
    // The flag flips at once, not when the animation ends.
    showing_ = true;
    if (driver_) driver_->Show(fade, edge, duration);
    Animate(duration, std::move(completed));
}

void WebView::Hide(bool fade, Edge edge, float duration, std::function<void()> completed) {
    showing_ = false;
    if (driver_) driver_->Hide(fade, edge, duration);
    Animate(duration, std::move(completed));
}

void WebView::Animate(float duration, std::function<void()> completed) {
    if (!completed) return;
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine frame, while captures would die with the temporary lambda at the first suspension.
    StartCoroutine([](float seconds, std::function<void()> done) -> Routine {
        // Even with a zero duration the callback waits for the next frame, so it does not run
        // inside the Show or Hide call.
        if (seconds > 0)
            co_await WaitForSecondsRealtime{seconds};
        else
            co_await NextFrame{};
        done();
    }(duration, std::move(completed)));
}

void WebView::NotifyPageStarted(const std::string& url) {
    // Updated before the event, so handlers find the new address already in url_.
    url_ = url;
    OnPageStarted.Raise(*this, url);
}

void WebView::NotifyOrientationChanged(Orientation orientation) {
    OnOrientationChanged.Raise(*this, orientation);
}

bool WebView::RequestClose() {
    // With no shouldClose_ callback set, a close request is granted.
    const bool close = shouldClose_ ? shouldClose_(*this) : true;
    // A view already hidden is not hidden twice, yet the request still returns true.
    if (close && showing_) Hide(false, Edge::None, 0);
    return close;
}

bool OpenInSystemBrowser(const std::string& url) {
    const bool web = StartsWithNoCase(url, "https://") || StartsWithNoCase(url, "http://");
    // Refuses spaces, control characters and DEL. The unsigned cast keeps bytes from 0x80 up from
    // turning negative and counting as control characters.
    const bool clean = std::none_of(url.begin(), url.end(),
                                    [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
    if (!web || !clean) {
        Debug::LogError("Not opening a non-web address in the system browser");
        return false;
    }
    return g_opener ? g_opener(url) : SpawnXdgOpen(url);
}

void SetBrowserOpener(BrowserOpener opener) {
    g_opener = std::move(opener);
}

void SetLaunchUrl(std::string url) {
    g_launchUrl = std::move(url);
}

std::string TakeLaunchUrl() {
    // Reading also empties the stored address, so a second call returns an empty string until
    // SetLaunchUrl is called again.
    return std::exchange(g_launchUrl, {});
}

}  // namespace Engine::Web
