#pragma once
// Shows a wallet page full screen in an in-app web view, watches every address the page starts to
// load and hands the final redirect into the game's deep-link scheme to the registered handler,
// then hides the view. When the user closes a view instead, or its page reports a cancel, the
// cancellation handlers of that page run.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/object.h"
#include "platform/webview.h"

namespace ZinnetsSDK {

class ZinnetsWebView : public Engine::Component {
public:
    using OnDeepLinkDelegate = std::function<void(const std::string& url, bool isExternalBrowser)>;
    using OnDeepLinkWebGLDelegate =
        std::function<void(const std::map<std::string, std::string>& webViewData)>;
    using OnCancelledDelegate = std::function<void()>;

    // Cancellation handlers, each tied to the page it belongs to. Closing a view runs (and removes)
    // the handlers of that view's page, plus any registered for no page in particular; a page that
    // ends by deep link drops its own, so a finished payment can never hear a later close.
    class CancelledEvent {
    public:
        void Add(const ZinnetsWebView* page, OnCancelledDelegate handler);
        void RemovePage(const ZinnetsWebView* page);
        void Clear() { handlers_.clear(); }
        bool Empty() const { return handlers_.empty(); }
        std::size_t Count() const { return handlers_.size(); }
        // Takes out the handlers of `page` (and the page-less ones) and runs them in the order they
        // were added; handlers added meanwhile wait for the next close.
        void Raise(const ZinnetsWebView* page);

    private:
        std::vector<std::pair<const ZinnetsWebView*, OnCancelledDelegate>> handlers_;
    };

    // One handler, assigned (not added) by each flow that opens a page.
    static OnDeepLinkDelegate OnDeepLink;
    // For hosts that deliver parameters already parsed; never raised here.
    static OnDeepLinkWebGLDelegate OnDeepLinkWebGL;
    static CancelledEvent OnCancelled;

    // The page whose deep link is being handled, while its handler runs; none otherwise (a link that
    // came back through the system browser). A cancel has no request id: this says whose it is.
    static const ZinnetsWebView* LinkingPage() { return linkingPage_; }

    // Opens the page in a new full-screen view on a new object "ZinnetsWebView".
    static ZinnetsWebView* OpenURL(const std::string& url);
    // Every address a page starts to load.
    void OnUrlOpenWebView(Engine::Web::WebView& webView, const std::string& url);
    // The user's close: hides the view, runs the page's cancellation handlers, lets it close.
    static bool ShouldClose(Engine::Web::WebView& view);

    Engine::Web::WebView* View() const { return view_; }

    void OnDestroy() override;

private:
    static void SetFrameSize(Engine::Web::WebView& webView);
    Engine::Web::WebView* view_ = nullptr;
    // This page's handlers on its view's events.
    Engine::Subscriptions viewEvents_;
    static inline const ZinnetsWebView* linkingPage_ = nullptr;
};

}  // namespace ZinnetsSDK
