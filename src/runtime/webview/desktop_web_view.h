#pragma once
// The desktop web view's model: a page is fetched over the engine's HTTP client, read into a page
// model (title, text lines, links) and kept for the window to draw. Redirects are followed here,
// one hop at a time, and every address a load starts (the first, each Location, each followed
// link, each submitted form) is reported to the view, so the final redirect into the game's
// deep-link scheme reaches the page-started listeners. Addresses that are not http(s) are reported
// and never fetched. Forms are filled in on the page model and submitted as a browser would (a GET
// query or a POST form body); the page that answers is shown next.
//
//   Engine::Web::DesktopWebViews views;          // installed as the backend while it lives
//   views.onPageLoaded = [](Engine::Web::DesktopWebView& v) { v.FollowNamed("Approve"); };
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/routine.h"
#include "platform/webview.h"
#include "runtime/webview/html_page.h"

namespace Engine::Web {

class DesktopWebView final : public Driver {
public:
    struct Shared;
    DesktopWebView(WebView& view, std::shared_ptr<Shared> shared);
    ~DesktopWebView() override;

    void Load(const std::string& url) override;
    void ApplyFrame(const Frame& frame) override { frame_ = frame; }
    void Show(bool fade, Edge edge, float duration) override;
    void Hide(bool fade, Edge edge, float duration) override;

    WebView& View() const { return view_; }
    const PageModel& Page() const { return page_; }
    bool IsLoading() const { return loading_; }
    bool IsShowing() const { return showing_; }
    const Frame& AppliedFrame() const { return frame_; }

    // Follows link `index` of the current page, as a click would. False when there is none.
    bool Follow(std::size_t index);
    // Follows the first link whose text equals `text`, ignoring case. False when there is none.
    bool FollowNamed(std::string_view text);
    // Types into field `field` of form `form` of the current page. False when there is none, or it
    // is hidden.
    bool SetField(std::size_t form, std::size_t field, std::string value);
    // The first visible field whose name or label equals `nameOrLabel` (ignoring case).
    bool FillNamed(std::string_view nameOrLabel, std::string value);
    // Submits form `form` with its button `button` (a form without buttons submits with none, as
    // Enter in a field does). False while loading or when there is no such form.
    bool Submit(std::size_t form, std::size_t button);
    // Submits with the first form button whose text equals `text`, ignoring case.
    bool SubmitNamed(std::string_view text);
    // What a person does to the control labelled `text`: a form button is pressed, else a link
    // followed.
    bool Choose(std::string_view text);
    // The user's close gesture.
    bool Close();

private:
    struct Hop {
        std::string method;
        std::string url;
        std::optional<std::string> body;
    };
    void Start(Hop first);
    Routine Navigate(Hop hop, std::uint64_t generation);

    WebView& view_;
    std::shared_ptr<Shared> shared_;
    PageModel page_;
    Frame frame_;
    bool loading_ = false;
    bool showing_ = false;
    std::uint64_t generation_ = 0;
};

class DesktopWebViews final : public Backend {
public:
    DesktopWebViews();
    ~DesktopWebViews() override;
    DesktopWebViews(const DesktopWebViews&) = delete;
    DesktopWebViews& operator=(const DesktopWebViews&) = delete;

    // Live views, oldest first.
    std::vector<DesktopWebView*> Views() const;
    // The newest view that is showing; null when none is.
    DesktopWebView* Front() const;

    // Called when a page has loaded, or failed to (Page().error says why).
    std::function<void(DesktopWebView& view)> onPageLoaded;
    // Redirect hops followed for one load before it is given up.
    int maxRedirects = 10;

    std::unique_ptr<Driver> CreateDriver(WebView& view) override;
    // The size of the view the UI is drawn into.
    int ScreenWidth() const override;
    int ScreenHeight() const override;

    // Whether the HTTP layer lets the model read a redirect's Location; without it redirects end
    // the load with an error.
    static bool CanFollowRedirects();

private:
    std::shared_ptr<DesktopWebView::Shared> shared_;
};

}  // namespace Engine::Web
