#include "trundlo/web_view_screen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace Calvora::App {

namespace {

constexpr Engine::Color kInk{0.12f, 0.12f, 0.12f, 1};
constexpr Engine::Color kError{0.69f, 0, 0.13f, 1};
constexpr std::size_t kMostLines = 9;
constexpr std::size_t kMostFields = 4;
constexpr std::size_t kMostButtons = 4;
constexpr float kSheetWidth = 1500;
constexpr float kLineHeight = 46;
constexpr float kFieldRow = 100;
constexpr float kButtonGap = 40;
constexpr float kButtonsTop = 920 - 180;

Engine::UI::InputField::ContentType ContentOf(const Engine::Web::FormField& field) {
    if (field.Secret()) return Engine::UI::InputField::ContentType::Password;
    if (field.type == "email") return Engine::UI::InputField::ContentType::EmailAddress;
    return Engine::UI::InputField::ContentType::Standard;
}

// What the bottom row offers: the forms' buttons first, then the links.
struct Choice {
    std::string label;
    std::size_t form = 0;   // for a form button
    std::size_t index = 0;  // the button in its form, or the link
    bool link = false;
};

// Wide enough for its label, at least a finger's width.
float ButtonWidth(const std::string& label) {
    std::size_t characters = 0;
    for (char c : label)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    return std::clamp(static_cast<float>(characters) * 24 + 100, 260.0f, 520.0f);
}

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
    Image* sheet = CreateImage(panel_, "Page", PlaceAt({0.5f, 0.5f}, {0, 0}, {kSheetWidth, 920}), "Panel");
    Engine::GameObject* body = &sheet->gameObject();

    const std::string title = view.IsLoading() ? "Loading..." : (page.title.empty() ? page.url : page.title);
    CreateText(body, "Title", title, PlaceAt({0.5f, 0}, {0, 80}, {1200, 90}, {0.5f, 0}), 56, kInk);
    Button* close = CreateButton(body, "Close", "Close", PlaceAt({1, 0}, {-130, 80}, {200, 90}), "ButtonRed");
    // A tap lands before this frame's Update: the view may have gone since the buttons were made.
    const Engine::Ref<Engine::Web::WebView> owner(&view.View());
    close->onClick.AddListener([owner, &view] {
        if (owner.IsAlive()) view.Close();
    });
    if (view.IsLoading()) return;

    float y = 190;
    // A page that came with an error status says what went wrong itself; the status is shown only
    // when the page has nothing to say (a transport failure, an empty reply).
    if (!page.error.empty() && page.lines.empty()) {
        CreateText(body, "Error", page.error, PlaceAt({0.5f, 0}, {0, y}, {1300, kLineHeight}, {0.5f, 0}), 34,
                   kError, Engine::TextAnchor::UpperLeft);
        y += kLineHeight;
    }
    // As many lines as leave room for the fields and the row of buttons.
    std::size_t fields = 0;
    for (const auto& form : page.forms)
        for (const auto& field : form.fields) fields += field.Hidden() ? 0 : 1;
    fields = std::min(fields, kMostFields);
    const float room = kButtonsTop - y - static_cast<float>(fields) * kFieldRow - 16;
    std::size_t lines = std::min(kMostLines, static_cast<std::size_t>(std::max(0.0f, room) / kLineHeight));
    for (std::size_t i = 0; i < page.lines.size() && lines > 0; ++i) {
        if (page.lines[i] == page.title) continue;  // the heading repeats the title above
        const bool alert =
            std::find(page.alerts.begin(), page.alerts.end(), page.lines[i]) != page.alerts.end();
        Engine::UI::Text* line = CreateText(body, "Line", page.lines[i],
                                            PlaceAt({0.5f, 0}, {0, y}, {1300, kLineHeight}, {0.5f, 0}), 34,
                                            alert ? kError : kInk, Engine::TextAnchor::UpperLeft);
        line->bold = alert;
        y += kLineHeight;
        --lines;
    }

    // Each visible field: its label on the left, the field on the right; what is typed goes into
    // the page model, and Enter submits the field's form.
    y += 16;
    std::size_t shownFields = 0;
    InputField* first = nullptr;
    for (std::size_t f = 0; f < page.forms.size(); ++f) {
        const Engine::Web::PageForm& form = page.forms[f];
        for (std::size_t i = 0; i < form.fields.size() && shownFields < kMostFields; ++i) {
            const Engine::Web::FormField& field = form.fields[i];
            if (field.Hidden()) continue;
            ++shownFields;
            const std::string label = field.label.empty() ? field.name : field.label;
            CreateText(body, "Label", label, PlaceAt({0, 0}, {100, y}, {420, 80}, {0, 0}), 34, kInk,
                       Engine::TextAnchor::MiddleRight);
            InputField* input = CreateInputField(body, "Field", field.placeholder,
                                                 PlaceAt({0, 0}, {560, y}, {840, 80}, {0, 0}));
            input->text = field.value;
            input->contentType = ContentOf(field);
            input->fontSize = 36;
            input->onValueChanged.AddListener([owner, &view, f, i](const std::string& value) {
                if (owner.IsAlive()) view.SetField(f, i, value);
            });
            input->onSubmit.AddListener([owner, &view, f](const std::string&) {
                if (owner.IsAlive()) view.Submit(f, 0);
            });
            if (!first && field.value.empty()) first = input;
            y += kFieldRow;
        }
    }
    // Typing can begin at once, in the first empty field.
    if (first) first->ActivateInputField();

    std::vector<Choice> choices;
    for (std::size_t f = 0; f < page.forms.size(); ++f)
        for (std::size_t b = 0; b < page.forms[f].buttons.size(); ++b)
            choices.push_back({page.forms[f].buttons[b].text, f, b, false});
    for (std::size_t i = 0; i < page.links.size(); ++i)
        choices.push_back({page.links[i].text.empty() ? page.links[i].url : page.links[i].text, 0, i, true});
    if (choices.size() > kMostButtons) choices.resize(kMostButtons);
    // Laid out apart, each as wide as its label, the row centred.
    float total = 0;
    for (const Choice& c : choices) total += ButtonWidth(c.label) + kButtonGap;
    float x = -(total - kButtonGap) / 2;
    for (std::size_t k = 0; k < choices.size(); ++k) {
        const Choice& c = choices[k];
        const float width = ButtonWidth(c.label);
        Button* button = CreateButton(body, c.link ? "Link" : "Submit", c.label,
                                      PlaceAt({0.5f, 1}, {x + width / 2, -110}, {width, 110}),
                                      k == 0 ? "Button" : "ButtonBlue");
        x += width + kButtonGap;
        button->onClick.AddListener([owner, &view, c] {
            if (!owner.IsAlive()) return;
            if (c.link)
                view.Follow(c.index);
            else
                view.Submit(c.form, c.index);
        });
    }
}

}  // namespace Calvora::App
