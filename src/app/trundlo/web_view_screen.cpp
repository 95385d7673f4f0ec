#include "trundlo/web_view_screen.h"

#include <algorithm>

#include "platform/ui.h"

namespace Calvora::App {

namespace {

constexpr Engine::Color kInk{0.12f, 0.12f, 0.12f, 1};
constexpr std::size_t kMostLines = 9;
constexpr std::size_t kMostLinks = 4;
}  // namespace

WebViewScreen* WebViewScreen::Create(Engine::Web::DesktopWebViews& views) {
    Engine::GameObject* canvas = Engine::UI::CreateCanvas("WebViewScreen", 20000);
    canvas->DontDestroyOnLoad();
    auto* screen = canvas->AddComponent<WebViewScreen>();
    screen->views = &views;
    return screen;
}

void WebViewScreen::Clear() {
    if (panel_) Engine::Destroy(panel_);
    panel_ = nullptr;
    shown_ = nullptr;
}

void WebViewScreen::Update() {
    Engine::Web::DesktopWebView* front = views ? views->Front() : nullptr;
    if (!front) {
        if (panel_) Clear();
        return;
    }
    if (front != shown_ || front->Page().url != shownUrl_ || front->IsLoading() != shownLoading_)
        Rebuild(*front);
    if (Engine::UI::BackKeyDown()) front->Close();
}

void WebViewScreen::Rebuild(Engine::Web::DesktopWebView& view) {
    using namespace Engine::UI;
    Clear();
    shown_ = &view;
    shownUrl_ = view.Page().url;
    shownLoading_ = view.IsLoading();
    const Engine::Web::PageModel& page = view.Page();

    // The backdrop catches every tap meant for what lies beneath the page.
    Image* backdrop = CreateImage(&gameObject(), "Backdrop", Stretched(), "", {0, 0, 0, 0.6f});
    panel_ = &backdrop->gameObject();
    Image* sheet =
        CreateImage(panel_, "Page", Engine::UI::PlaceAt({0.5f, 0.5f}, {0, 0}, {1500, 920}), "Panel");
    Engine::GameObject* body = &sheet->gameObject();

    const std::string title = view.IsLoading() ? "Loading..." : (page.title.empty() ? page.url : page.title);
    CreateText(body, "Title", title, Engine::UI::PlaceAt({0.5f, 0}, {0, 80}, {1200, 90}, {0.5f, 0}), 56,
               kInk);
    Button* close =
        CreateButton(body, "Close", "Close", Engine::UI::PlaceAt({1, 0}, {-130, 80}, {200, 90}), "ButtonRed");
    // A tap lands before this frame's Update: the view may have gone since the buttons were made.
    const Engine::Ref<Engine::Web::WebView> owner(&view.View());
    close->onClick.AddListener([owner, &view] {
        if (owner.IsAlive()) view.Close();
    });

    std::string text;
    if (!page.error.empty()) text = page.error + "\n";
    for (std::size_t i = 0; i < std::min(page.lines.size(), kMostLines); ++i) text += page.lines[i] + "\n";
    CreateText(body, "Text", text, Engine::UI::PlaceAt({0.5f, 0}, {0, 200}, {1300, 480}, {0.5f, 0}), 36, kInk,
               Engine::TextAnchor::UpperLeft);

    const std::size_t links = std::min(page.links.size(), kMostLinks);
    for (std::size_t i = 0; i < links; ++i) {
        const float x = (static_cast<float>(i) - static_cast<float>(links - 1) / 2) * 340;
        Button* link = CreateButton(
            body, "Link", page.links[i].text.empty() ? page.links[i].url : page.links[i].text,
            Engine::UI::PlaceAt({0.5f, 1}, {x, -110}, {320, 110}), i == 0 ? "Button" : "ButtonBlue");
        link->onClick.AddListener([owner, &view, i] {
            if (owner.IsAlive()) view.Follow(i);
        });
    }
}

}  // namespace Calvora::App
