#include "runtime/webview/desktop_web_view.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/http.h"
#include "platform/ui.h"

namespace Engine::Web {

struct DesktopWebView::Shared {
    DesktopWebViews* owner = nullptr;  // null once the backend is gone
    std::vector<DesktopWebView*> views;
};

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsWebAddress(std::string_view url) {
    auto starts = [&](std::string_view prefix) {
        return url.size() >= prefix.size() && EqualNoCase(url.substr(0, prefix.size()), prefix);
    };
    return starts("http://") || starts("https://");
}

template <class T>
std::string AsText(const T& value) {
    if constexpr (requires { value.has_value(); }) {
        return value ? std::string(*value) : std::string();
    } else {
        return std::string(value);
    }
}

// A redirect's Location, through whichever reply-header accessor the HTTP layer offers.
template <class E>
std::optional<std::string> LocationOf(const E& exchange) {
    if constexpr (requires { exchange.Header(std::string_view("Location")); }) {
        return AsText(exchange.Header(std::string_view("Location")));
    } else if constexpr (requires { exchange.Headers(); }) {
        for (const auto& [name, value] : exchange.Headers())
            if (EqualNoCase(name, "Location")) return std::string(value);
        return std::string();
    } else {
        return std::nullopt;
    }
}

template <class E>
constexpr bool kExposesHeaders = requires(const E& e) {
    e.Header(std::string_view());
}
|| requires(const E& e) {
    e.Headers();
};

}  // namespace

DesktopWebView::DesktopWebView(WebView& view, std::shared_ptr<Shared> shared)
    : view_(view), shared_(std::move(shared)) {
    shared_->views.push_back(this);
}

DesktopWebView::~DesktopWebView() {
    std::erase(shared_->views, this);
}

void DesktopWebView::Load(const std::string& url) {
    std::string address = url;
    loading_ = true;
    page_ = PageModel{};
    page_.url = address;
    view_.StartCoroutine(Navigate(std::move(address), ++generation_));
}

void DesktopWebView::Show(bool, Edge, float) {
    showing_ = true;
}

void DesktopWebView::Hide(bool, Edge, float) {
    showing_ = false;
}

bool DesktopWebView::Follow(std::size_t index) {
    if (loading_ || index >= page_.links.size()) return false;
    const std::string url = page_.links[index].url;  // Load replaces the page it lives in
    Load(url);
    return true;
}

bool DesktopWebView::FollowNamed(std::string_view text) {
    for (std::size_t i = 0; i < page_.links.size(); ++i)
        if (EqualNoCase(page_.links[i].text, text)) return Follow(i);
    return false;
}

bool DesktopWebView::Close() {
    return view_.RequestClose();
}

Routine DesktopWebView::Navigate(std::string url, std::uint64_t generation) {
    // A real view reports the start of a load after the call that asked for it has returned.
    co_await NextFrame{};
    const int maxRedirects = shared_->owner ? shared_->owner->maxRedirects : 10;
    for (int hop = 0; generation == generation_; ++hop) {
        page_.url = url;
        view_.NotifyPageStarted(url);
        if (generation != generation_) co_return;
        if (!IsWebAddress(url)) {
            // The deep link back into the game (or any other scheme): reported, never fetched.
            loading_ = false;
            co_return;
        }
        Http::Request request;
        request.url = url;
        request.headers = {{"Accept", "text/html"}};
        Http::ExchangePtr exchange = Http::Send(std::move(request));
        co_await exchange;
        while (!exchange->Done()) co_await EndOfFrame{};
        if (generation != generation_) co_return;

        const long status = exchange->Status();
        if (status >= 300 && status < 400) {
            const std::optional<std::string> location = LocationOf(*exchange);
            std::string failure;
            if (!location)
                failure = "cannot follow a redirect: the HTTP layer does not expose reply headers";
            else if (location->empty())
                failure = "redirect without a Location";
            else if (hop >= maxRedirects)
                failure = "too many redirects";
            if (failure.empty()) {
                url = ResolveUrl(url, *location);
                continue;
            }
            page_.status = status;
            page_.error = failure + ": " + url;
        } else {
            page_ = ParseHtmlPage(exchange->Body(), url);
            page_.status = status;
            page_.error = exchange->Error();
        }
        loading_ = false;
        if (shared_->owner && shared_->owner->onPageLoaded) {
            auto callback = shared_->owner->onPageLoaded;
            callback(*this);
        }
        co_return;
    }
}

DesktopWebViews::DesktopWebViews() : shared_(std::make_shared<DesktopWebView::Shared>()) {
    shared_->owner = this;
    SetBackend(this);
}

DesktopWebViews::~DesktopWebViews() {
    shared_->owner = nullptr;
    if (CurrentBackend() == this) SetBackend(nullptr);
}

std::vector<DesktopWebView*> DesktopWebViews::Views() const {
    return shared_->views;
}

DesktopWebView* DesktopWebViews::Front() const {
    for (auto it = shared_->views.rbegin(); it != shared_->views.rend(); ++it)
        if ((*it)->IsShowing()) return *it;
    return nullptr;
}

std::unique_ptr<Driver> DesktopWebViews::CreateDriver(WebView& view) {
    return std::make_unique<DesktopWebView>(view, shared_);
}

int DesktopWebViews::ScreenWidth() const {
    return static_cast<int>(UI::ViewSize().x);
}

int DesktopWebViews::ScreenHeight() const {
    return static_cast<int>(UI::ViewSize().y);
}

bool DesktopWebViews::CanFollowRedirects() {
    return kExposesHeaders<Http::Exchange>;
}

}  // namespace Engine::Web
