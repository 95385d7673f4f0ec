#pragma once
// Draws the wallet's pages in the game window: the front web view's title, text and links (as
// buttons), over everything else, with a close button; Esc asks to close as well.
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
