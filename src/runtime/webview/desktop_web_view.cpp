/*
 * Carries out loads for web views and keeps the resulting page model for each. Load, Follow and
 * Submit all end in Start, which clears the page, raises the generation and runs Navigate as a
 * coroutine on the view. Navigate reports each address, fetches it, takes redirects one by one and
 * parses the final reply. A newer Start makes an older Navigate stop at its next generation check,
 * so a late reply cannot overwrite a newer page. Views and backend share one block of state, so
 * either may be destroyed first.
 */
#include "runtime/webview/desktop_web_view.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/http.h"
#include "platform/ui.h"

namespace Engine::Web {

// Owned jointly by the backend and its views. The view pointers are plain ones, kept valid by the
// view's constructor and destructor, and stand in order of creation.
struct DesktopWebView::Shared {
    DesktopWebViews* owner = nullptr;  // null once the backend is gone
    std::vector<DesktopWebView*> views;
};

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first, because std::equal reads as many characters of b as a has.
    // The casts are needed since tolower is undefined for negative values.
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

// Takes either an optional or a plain string type, so LocationOf works with both. An absent value
// becomes an empty string.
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
    // There are three outcomes: nullopt when headers cannot be read at all, an empty string when
    // there is no Location, else its value. Navigate words its error by the first two.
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

// Tests for the same two accessors as LocationOf; the two must change together.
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
    // Without this the shared list would keep a pointer to a destroyed view.
    std::erase(shared_->views, this);
}

void DesktopWebView::Load(const std::string& url) {
    Start(Hop{"GET", url, std::nullopt});
}

void DesktopWebView::Start(Hop first) {
    loading_ = true;
    page_ = PageModel{};
    // The address is copied here because `first` is moved into the coroutine below.
    page_.url = first.url;
    // Raising the generation retires any Navigate that is still running.
    view_.StartCoroutine(Navigate(std::move(first), ++generation_));
}

// Only the flag is kept; fade, edge and duration have no effect here.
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

bool DesktopWebView::SetField(std::size_t form, std::size_t field, std::string value) {
    if (loading_ || form >= page_.forms.size() || field >= page_.forms[form].fields.size()) return false;
    FormField& target = page_.forms[form].fields[field];
    if (target.Hidden()) return false;
    target.value = std::move(value);
    return true;
}

bool DesktopWebView::FillNamed(std::string_view nameOrLabel, std::string value) {
    for (std::size_t f = 0; f < page_.forms.size(); ++f)
        for (std::size_t i = 0; i < page_.forms[f].fields.size(); ++i) {
            const FormField& field = page_.forms[f].fields[i];
            if (!field.Hidden() &&
                (EqualNoCase(field.name, nameOrLabel) || EqualNoCase(field.label, nameOrLabel)))
                return SetField(f, i, std::move(value));
        }
    return false;
}

bool DesktopWebView::Submit(std::size_t form, std::size_t button) {
    if (loading_ || form >= page_.forms.size()) return false;
    const PageForm& target = page_.forms[form];
    // An index past the end is refused only if the form has buttons. With two buttons, index 2
    // fails; with none, any index submits without a button.
    if (button >= target.buttons.size() && !target.buttons.empty()) return false;
    // `target` lives in page_, which Start clears, so everything needed is taken from it before
    // that call.
    FormSubmission sent =
        SubmitForm(target, button < target.buttons.size() ? &target.buttons[button] : nullptr);
    Hop hop{sent.method, std::move(sent.url), std::nullopt};
    // A GET already carries its fields in the address, so only a POST gets a body.
    if (sent.method == "POST") hop.body = std::move(sent.body);
    Start(std::move(hop));
    return true;
}

bool DesktopWebView::SubmitNamed(std::string_view text) {
    for (std::size_t f = 0; f < page_.forms.size(); ++f)
        for (std::size_t b = 0; b < page_.forms[f].buttons.size(); ++b)
            if (EqualNoCase(page_.forms[f].buttons[b].text, text)) return Submit(f, b);
    return false;
}

bool DesktopWebView::Choose(std::string_view text) {
    // A matching button wins; links are tried when no button was submitted.
    return SubmitNamed(text) || FollowNamed(text);
}

bool DesktopWebView::Close() {
    return view_.RequestClose();
}

// The arguments are taken by value because the coroutine outlives the call. `generation` is this
// load's number and is compared again wherever other code may have run in between.
Routine DesktopWebView::Navigate(Hop hop, std::uint64_t generation) {
    // A real view reports the start of a load after the call that asked for it has returned.
    co_await NextFrame{};
    const int maxRedirects = shared_->owner ? shared_->owner->maxRedirects : 10;
    std::string url = std::move(hop.url);
    for (int hops = 0; generation == generation_; ++hops) {
        page_.url = url;
        view_.NotifyPageStarted(url);
        // A page-started listener may itself have begun another load; this one must then leave the
        // state alone.
        if (generation != generation_) co_return;
        // onPageLoaded is not called on this path, and the page keeps only its address.
        if (!IsWebAddress(url)) {
            // The deep link back into the game (or any other scheme): reported, never fetched.
            loading_ = false;
            co_return;
        }
        Http::Request request;
        request.method = hop.method;
        request.url = url;
        request.headers = {{"Accept", "text/html"}};
        if (hop.body) {
            request.headers["Content-Type"] = "application/x-www-form-urlencoded";
            // Copied and not moved, since a 307 or 308 sends the same body again.
            request.body = hop.body;
        }
        Http::ExchangePtr exchange = Http::Send(std::move(request));
        co_await exchange;
        while (!exchange->Done()) co_await EndOfFrame{};
        if (generation != generation_) co_return;

        const long status = exchange->Status();
        if (status >= 300 && status < 400) {
            // `hops` counts the redirects already taken. With a limit of 10, ten are followed and
            // the eleventh ends the load with an error.
            const std::optional<std::string> location = LocationOf(*exchange);
            std::string failure;
            if (!location)
                failure = "cannot follow a redirect: the HTTP layer does not expose reply headers";
            else if (location->empty())
                failure = "redirect without a Location";
            else if (hops >= maxRedirects)
                failure = "too many redirects";
            if (failure.empty()) {
                // A relative Location is resolved against the address that sent it, not the one
                // the load began with.
                url = ResolveUrl(url, *location);
                // 307 and 308 repeat the request as it was; the others go on with a GET.
                if (status != 307 && status != 308) {
                    hop.method = "GET";
                    hop.body.reset();
                }
                continue;
            }
            page_.status = status;
            page_.error = failure + ": " + url;
        } else {
            // This replaces the whole model, so status and error must be set after it. The body is
            // parsed whatever the status, so the text of an error page can be shown too.
            page_ = ParseHtmlPage(exchange->Body(), url);
            page_.status = status;
            page_.error = exchange->Error();
        }
        // Cleared before the callback, because Follow, SetField and Submit refuse to work while
        // loading.
        loading_ = false;
        if (shared_->owner && shared_->owner->onPageLoaded) {
            // A copy is called, so the callback may replace onPageLoaded while it runs.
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
    // Views that outlive the backend see null here and no longer call it.
    shared_->owner = nullptr;
    // A backend installed later must stay in place, so only this one is removed.
    if (CurrentBackend() == this) SetBackend(nullptr);
}

std::vector<DesktopWebView*> DesktopWebViews::Views() const {
    // Returns a copy, so the caller's list stays intact when views come and go; its pointers last
    // only as long as their views.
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
