/*
 * Opens wallet pages in in-app views and routes the way each one ends. A page start whose address
 * is a deep link goes to the one shared deep-link handler, after which the page's cancel handlers
 * are dropped and the view hides. A close by the user runs those cancel handlers instead. The
 * handlers and the record of the page being handled are static, so all open pages share them.
 */
#include "wallet/zinnets_web_view.h"

#include <algorithm>
#include <utility>

#include "platform/log.h"
#include "wallet/masking.h"
#include "wallet/uri_parser.h"

namespace ZinnetsSDK {

ZinnetsWebView::OnDeepLinkDelegate ZinnetsWebView::OnDeepLink;
ZinnetsWebView::OnDeepLinkWebGLDelegate ZinnetsWebView::OnDeepLinkWebGL;
ZinnetsWebView::CancelledEvent ZinnetsWebView::OnCancelled;

// Empty functions are dropped here, so Raise can call each entry without a test.
void ZinnetsWebView::CancelledEvent::Add(const ZinnetsWebView* page, OnCancelledDelegate handler) {
    if (handler) handlers_.emplace_back(page, std::move(handler));
}

void ZinnetsWebView::CancelledEvent::RemovePage(const ZinnetsWebView* page) {
    std::erase_if(handlers_, [&](const auto& entry) { return entry.first == page; });
}

void ZinnetsWebView::CancelledEvent::Raise(const ZinnetsWebView* page) {
    // Due handlers are moved out before any runs, since a handler may add or remove entries while
    // the list would still be walked. With entries for P, Q and no page, raising P runs the first
    // and third and leaves Q's.
    std::vector<OnCancelledDelegate> due;
    std::erase_if(handlers_, [&](auto& entry) {
        if (entry.first != page && entry.first != nullptr) return false;
        due.push_back(std::move(entry.second));
        return true;
    });
    for (auto& handler : due) handler();
}

ZinnetsWebView* ZinnetsWebView::OpenURL(const std::string& url) {
    // Done before the log line, which prints the whole address.
    RegisterUrlSecrets(url);
    Engine::Debug::Log("Web view open url: " + url);
    Engine::GameObject* object = Engine::CreateObject("ZinnetsWebView");
    auto* page = object->AddComponent<ZinnetsWebView>();
    auto* webView = object->AddComponent<Engine::Web::WebView>();
    page->view_ = webView;
    SetFrameSize(*webView);
    webView->Load(url);
    webView->Show(false, Engine::Web::Edge::Bottom, 0.4f);
    page->viewEvents_ += webView->OnPageStarted.Subscribe(
        [ref = Engine::Ref<ZinnetsWebView>(page)](Engine::Web::WebView& view, const std::string& started) {
            if (ZinnetsWebView* self = ref.Get()) self->OnUrlOpenWebView(view, started);
        });
    page->viewEvents_ += webView->OnOrientationChanged.Subscribe(
        [](Engine::Web::WebView& view, Engine::Web::Orientation) { SetFrameSize(view); });
    webView->SetShouldClose(&ZinnetsWebView::ShouldClose);
    return page;
}

void ZinnetsWebView::SetFrameSize(Engine::Web::WebView& webView) {
    webView.SetFrame(0, 0, Engine::Web::ScreenWidth(), Engine::Web::ScreenHeight());
    webView.UpdateFrame();
}

void ZinnetsWebView::OnUrlOpenWebView(Engine::Web::WebView& webView, const std::string& url) {
    RegisterUrlSecrets(url);
    Engine::Debug::Log("OnUrlOpenWebView " + url);
    if (!URIParser::IsDeepLink(url)) return;
    // Copied: the handler may open another page, which assigns a new one.
    if (OnDeepLinkDelegate handler = OnDeepLink) {
        // The previous value is put back rather than null, so handling nested inside another
        // page's handler returns to that outer page.
        const ZinnetsWebView* outer = std::exchange(linkingPage_, this);
        handler(url, false);
        linkingPage_ = outer;
    }
    // This page is over: its close handlers must not fire later for an outcome already reported.
    OnCancelled.RemovePage(this);
    webView.Hide(false, Engine::Web::Edge::None, 0.4f);
}

bool ZinnetsWebView::ShouldClose(Engine::Web::WebView& view) {
    Engine::Debug::Log("Should close");
    view.Hide(false, Engine::Web::Edge::None, 0.4f);
    OnCancelled.Raise(view.gameObject().GetComponent<ZinnetsWebView>());
    return true;
}

void ZinnetsWebView::OnDestroy() {
    // Entries are keyed by address, so one left behind could match a later page created at the
    // same place.
    OnCancelled.RemovePage(this);
}

}  // namespace ZinnetsSDK
