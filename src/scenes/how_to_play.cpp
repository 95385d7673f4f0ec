/*
 * Turns the how-to-play list of the game data into pages and puts a viewer of them in the
 * "HowToPlay" popup. ReadHowToPlayPages checks the entries, RegisterHowToPlay stores the result
 * and hands the pages to the popup's content function, and BuildViewer makes the parts when a
 * panel is filled. A page has the same index in the viewer's sprites, captions, art and dots.
 */
#include "scenes/how_to_play.h"

#include "platform/json_reader.h"
#include "platform/popups.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "scenes/look_image.h"
#include "screens/page_viewer.h"

namespace Calvora::Scenes {

namespace {
constexpr Engine::Color kInk{0.12f, 0.12f, 0.12f, 1};
constexpr float kDotSize = 30;
constexpr float kDotGap = 22;

void BuildViewer(Engine::GameObject& panel, const std::vector<HowToPlayPage>& pages) {
    using namespace Engine::UI;
    // Built inactive so the viewer's opening runs when the popup shows, with every part in place.
    Engine::GameObject* root = CreateElement(&panel, "HowToPlayPanel", Stretched());
    root->SetActive(false);
    auto* viewer = root->AddComponent<HowToPlayPanel>();
    viewer->tutorialScreen = CreateImage(root, "Page", PlaceAt({0.5f, 0}, {0, 420}, {1260, 470}),
                                         pages.empty() ? "" : pages[0].sprite);
    Engine::GameObject* card = &viewer->tutorialScreen->gameObject();
    viewer->captionText = CreateText(card, "Caption", "", PlaceAt({0.5f, 0}, {0, 90}, {1160, 150}), 46, kInk);
    viewer->previousButton = CreateButton(root, "Previous", "Previous",
                                          PlaceAt({0.5f, 1}, {-460, -105}, {300, 110}), "ButtonBlue");
    viewer->nextButton =
        CreateButton(root, "Next", "Next", PlaceAt({0.5f, 1}, {460, -105}, {300, 110}), "ButtonBlue");
    // One gap fewer than dots: three pages give 3 * 52 - 22 = 134 pixels. Up to twelve pages (602
    // pixels) fit in the 620 between the two buttons.
    const float width = static_cast<float>(pages.size()) * (kDotSize + kDotGap) - kDotGap;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        viewer->tutorialScreens.push_back(pages[i].sprite);
        viewer->captions.push_back(pages[i].text);
        Engine::GameObject* art =
            CreateElement(card, "Art" + std::to_string(i), PlaceAt({0.5f, 1}, {0, -140}, {1160, 240}));
        for (const PageArt& piece : pages[i].art) {
            // A look wins when an entry names both a look and a sprite.
            if (!piece.look.empty()) {
                BuildLookImage(*art, piece.look, piece.at, piece.scale);
                continue;
            }
            // The sprite's size is in world units, so one 2 units wide at a scale of 80 is drawn
            // 160 pixels wide.
            const Engine::Sprite& sprite = Engine::Sprites::Get(piece.sprite);
            Image* image = CreateImage(
                art, piece.sprite,
                PlaceAt({0.5f, 0.5f}, piece.at, {sprite.size.x * piece.scale, sprite.size.y * piece.scale}),
                piece.sprite);
            image->raycastTarget = false;
        }
        // Just the first page's art starts visible, matching the sprite the page image was made
        // with.
        art->SetActive(i == 0);
        viewer->pageArt.push_back(art);
        // Centres the row on the panel: with three pages the dots stand at -52, 0 and 52.
        const float x = -width / 2 + kDotSize / 2 + static_cast<float>(i) * (kDotSize + kDotGap);
        Image* dot = CreateImage(root, "Dot" + std::to_string(i),
                                 PlaceAt({0.5f, 1}, {x, -105}, {kDotSize, kDotSize}), "Dot");
        dot->raycastTarget = false;
        viewer->pageDots.push_back(dot);
    }
    root->SetActive(true);
}

std::vector<HowToPlayPage>& Registered() {
    static std::vector<HowToPlayPage> pages;
    return pages;
}
}  // namespace

std::vector<HowToPlayPage> ReadHowToPlayPages(Engine::Json::Document& file) {
    using Engine::Json::Node;
    const Node list = file.Root()["howToPlayPages"];
    std::vector<HowToPlayPage> pages;
    for (std::size_t i = 0; i < list.Size(); ++i) {
        auto sprite = list[i]["sprite"].String(true);
        auto text = list[i]["text"].String(true);
        // A dropped page leaves no gap, so the pages after it move up by one.
        if (!sprite || !text) {
            file.Drop(list[i].Problem("a page with a \"sprite\" and a \"text\""));
            continue;
        }
        HowToPlayPage page{*sprite, *text, {}};
        const Node art = list[i]["art"];
        for (std::size_t j = 0; j < art.Size(); ++j) {
            PageArt piece;
            auto look = art[j]["look"].String(true);
            auto picture = art[j]["sprite"].String(true);
            auto at = art[j]["at"].Floats(2, 2);
            auto scale = art[j]["scale"].Float(Engine::Json::Range::Positive());
            // A bad picture costs only itself; its page is kept with the rest of its art.
            if ((!look && !picture) || !at || !scale) {
                file.Drop(art[j].Problem("a \"look\" or a \"sprite\" with \"at\": [x, y] and a \"scale\""));
                continue;
            }
            piece.look = look ? *look : std::string();
            piece.sprite = picture ? *picture : std::string();
            piece.at = {(*at)[0], (*at)[1]};
            piece.scale = *scale;
            page.art.push_back(std::move(piece));
        }
        pages.push_back(std::move(page));
    }
    // Reported also when the list is there but no page in it survived. The empty result is still
    // returned, and BuildViewer copes with it.
    if (!list.IsArray() || pages.empty()) file.Drop(list.Problem("a list of how-to-play pages"));
    return pages;
}

void RegisterHowToPlay(std::vector<HowToPlayPage> pages) {
    // Copied here before the move below empties `pages`.
    Registered() = pages;
    Engine::Popups::SetContent(
        "HowToPlay", [pages = std::move(pages)](Engine::GameObject& panel) { BuildViewer(panel, pages); });
}

const std::vector<HowToPlayPage>& HowToPlayPages() {
    return Registered();
}

}  // namespace Calvora::Scenes
