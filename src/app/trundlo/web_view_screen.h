#pragma once
// Draws the wallet's pages in the game window, over everything else: the front web view's title,
// its text, its forms' fields (labelled; typing starts in the first empty one, Enter submits) and a
// row of buttons apart from each other, the forms' submit buttons and then the links, with a close
// button. Esc leaves a field, and with no field focused asks to close.
#include <cstdint>
#include <string>

#include "platform/engine.h"
#include "runtime/webview/desktop_web_view.h"

namespace Calvora::App {

class WebViewScreen : public Engine::Component {
public:
    Engine::Web::DesktopWebViews* views = nullptr;

    // Builds the kept canvas that carries this screen.
    static WebViewScreen* Create(Engine::Web::DesktopWebViews& views);

    void Update() override;

private:
    void Rebuild(Engine::Web::DesktopWebView& view);
    void Clear();

    Engine::GameObject* panel_ = nullptr;
    const Engine::Web::DesktopWebView* shown_ = nullptr;
    std::string shownUrl_;
    bool shownLoading_ = false;
};

}  // namespace Calvora::App
