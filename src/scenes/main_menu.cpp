/*
 * Builds the main menu's canvas in code and returns the KeldBridgeUI that runs it, with its
 * buttons, texts and list columns filled in. The canvas is inactive while the controller is wired
 * and is switched on at the end. The shop and leaderboard rows are not made here: the controller
 * is given two builder functions, BuildShopRow and BuildLeaderboardRow, that fill the root object
 * of a row.
 */
#include "scenes/main_menu.h"

#include "bridge/catalog_item_ui.h"
#include "bridge/keld_bridge_ui.h"
#include "bridge/leaderboard_item_ui.h"
#include "platform/popups.h"
#include "platform/ui.h"
#include "scenes/menu_street.h"

namespace Calvora::Scenes {

namespace {
using Engine::Vector2;

constexpr Engine::Color kWhite{1, 1, 1, 1};
constexpr Engine::Color kInk{0.12f, 0.12f, 0.12f, 1};
constexpr Engine::Color kSky{0.36f, 0.62f, 0.86f, 1};

constexpr Engine::Color kMuted{0.36f, 0.34f, 0.32f, 1};
constexpr Engine::Color kGreen{0.16f, 0.6f, 0.3f, 1};
// The leaderboard's rows that the list has room for.
constexpr int kLeaderboardRowsShown = 7;
// The street along the bottom, above the ad banner's strip.
constexpr float kStreetHeight = 160;
constexpr float kBannerHeight = 70;

// A list panel with a title and a column that holds the rows.
Engine::GameObject* ListPanel(Engine::GameObject* parent, const char* name, const char* title,
                              Vector2 position) {
    using namespace Engine::UI;
    Image* panel =
        CreateImage(parent, name, Engine::UI::PlaceAt({0.5f, 0.5f}, position, {620, 540}), "Panel");
    CreateText(&panel->gameObject(), "Title", title, Engine::UI::PlaceAt({0.5f, 0}, {0, 50}, {560, 70}), 48,
               kInk);
    // Spans 94 to 510 of the panel's 540 height, under the title. Its 416 pixels hold four shop
    // rows (4 * 98 + 3 * 8 = 416) or seven leaderboard rows (7 * 52 + 6 * 8 = 412).
    Engine::GameObject* content =
        CreateElement(&panel->gameObject(), "Content", Engine::UI::PlaceAt({0.5f, 0}, {0, 302}, {560, 416}));
    auto* column = content->AddComponent<LayoutGroup>();
    column->spacing = 8;
    // Callers get the column, not the panel; the panel is its parent.
    return content;
}

void BuildShopRow(Engine::GameObject& root) {
    using namespace Engine::UI;
    // The row sets its own size here; its position is left to the column.
    Place(root, Engine::UI::PlaceAt({0.5f, 0}, {}, {560, 98}));
    auto* row = root.AddComponent<CatalogItemUI>();
    row->itemImage = CreateImage(&root, "Image", Engine::UI::PlaceAt({0, 0.5f}, {44, 0}, {72, 72}), "Zinnet");
    // The last placement value puts the pivot on the left edge, so 90 is where the text starts,
    // clear of the image that ends at 80.
    row->displayName =
        CreateText(&root, "Name", "", Engine::UI::PlaceAt({0, 0.5f}, {90, -20}, {246, 46}, {0, 0.5f}), 30,
                   kInk, Engine::TextAnchor::MiddleLeft);
    row->contentText =
        CreateText(&root, "Gives", "", Engine::UI::PlaceAt({0, 0.5f}, {90, 25}, {246, 44}, {0, 0.5f}), 26,
                   kMuted, Engine::TextAnchor::MiddleLeft);
    row->contentText->minFontSize = 20;
    // Covers 354 to 554 of the row's 560; the texts' boxes end at 336.
    row->buyButton =
        CreateButton(&root, "BuyButton", "", Engine::UI::PlaceAt({1, 0.5f}, {-106, 0}, {200, 84}), "Button");
    // The amount is shown in the button's own label, which is created empty and looked up here.
    row->amountText = FindText(row->buyButton->gameObject());
    if (row->amountText) row->amountText->fontSize = 30;
}

void BuildLeaderboardRow(Engine::GameObject& root) {
    using namespace Engine::UI;
    Place(root, Engine::UI::PlaceAt({0.5f, 0}, {}, {560, 52}));
    auto* row = root.AddComponent<LeaderboardItemUI>();
    row->position =
        CreateText(&root, "Position", "", Engine::UI::PlaceAt({0, 0.5f}, {40, 0}, {64, 48}), 32, kInk);
    row->displayName =
        CreateText(&root, "Name", "", Engine::UI::PlaceAt({0, 0.5f}, {84, 0}, {300, 48}, {0, 0.5f}), 32, kInk,
                   Engine::TextAnchor::MiddleLeft);
    // The right edge stays 62 from the row's end, so scores line up and keep 12 pixels clear of
    // the mark, which reaches in to 50.
    row->scoreText =
        CreateText(&root, "Score", "", Engine::UI::PlaceAt({1, 0.5f}, {-62, 0}, {140, 48}, {1, 0.5f}), 32,
                   kInk, Engine::TextAnchor::MiddleRight);
    // A score proven by replaying its run: a check on a green badge, in a column of its own at the end.
    Image* mark = CreateImage(&root, "VerifiedMark", Engine::UI::PlaceAt({1, 0.5f}, {-30, 0}, {40, 40}),
                              "ShapeEllipse", kGreen);
    Text* check = CreateText(&mark->gameObject(), "Check", "\u2713", Engine::UI::Stretched(), 30, kWhite);
    check->bold = true;
    row->verifiedMark = &mark->gameObject();
    // Hidden by default; the check is the badge's child and goes with it.
    row->verifiedMark->SetActive(false);
}
}  // namespace

KeldBridgeUI* BuildMainMenu() {
    using namespace Engine::UI;
    Engine::GameObject* canvas = CreateCanvas("KeldBridgeUI", 10);
    // The canvas outlives scene changes, so the menu is still there after another scene has
    // loaded.
    canvas->DontDestroyOnLoad();

    Image* menu = CreateImage(canvas, "MainMenu", Engine::UI::Stretched(), "", kSky);
    menu->gameObject().AddComponent<Engine::Navigation::Screen>("MainMenu");
    Engine::GameObject* m = &menu->gameObject();
    CreateText(m, "Title", "TRUNDLO", Engine::UI::PlaceAt({0.5f, 0}, {0, 215}, {1000, 120}), 104, kWhite);
    // Under everything else on the menu.
    BuildMenuStreet(*m, kStreetHeight, kBannerHeight);

    Engine::GameObject* login =
        CreateElement(m, "LoginPanel", Engine::UI::PlaceAt({0, 0}, {40, 40}, {760, 120}, {0, 0}));
    login->AddComponent<Engine::Navigation::Screen>("LoginPanel");
    // Only the login choices that apply are shown; they close up from the left.
    auto* loginRow = login->AddComponent<LayoutGroup>();
    // Two buttons of 360 with a gap of 30 and a padding of 5 at both ends make up the panel's 760.
    loginRow->axis = LayoutGroup::Axis::Horizontal;
    loginRow->spacing = 30;
    loginRow->padding = 5;
    Engine::GameObject* account =
        CreateElement(m, "AccountPanel", Engine::UI::PlaceAt({1, 0}, {-40, 40}, {760, 120}, {1, 0}));
    account->AddComponent<Engine::Navigation::Screen>("AccountPanel");
    // Starts hidden, leaving the login panel as the one on show.
    account->SetActive(false);

    // The controller goes on the canvas before the buttons it wires, so its OnEnable finds them.
    canvas->SetActive(false);
    auto* ui = canvas->AddComponent<KeldBridgeUI>();
    ui->guestLoginButton = CreateButton(login, "GuestLoginButton", "Play as guest",
                                        Engine::UI::PlaceAt({0, 0.5f}, {180, 0}, {360, 110}), "ButtonBlue");
    ui->loginButton = CreateButton(login, "LoginButton", "Log in",
                                   Engine::UI::PlaceAt({0, 0.5f}, {570, 0}, {360, 110}), "Button");
    ui->logoutButton = CreateButton(account, "LogoutButton", "Log out",
                                    Engine::UI::PlaceAt({1, 0.5f}, {-130, 0}, {260, 110}), "ButtonRed");
    // The username stands 25 above the panel's middle and the balance 30 below it, both starting
    // at the left edge.
    ui->usernameText =
        CreateText(account, "Username", "", Engine::UI::PlaceAt({0, 0.5f}, {0, -25}, {480, 60}, {0, 0.5f}),
                   44, kWhite, Engine::TextAnchor::MiddleLeft);
    ui->balanceText =
        CreateText(account, "Balance", "", Engine::UI::PlaceAt({0, 0.5f}, {0, 30}, {480, 60}, {0, 0.5f}), 40,
                   kWhite, Engine::TextAnchor::MiddleLeft);
    // Sits just outside the panel's left edge, level with the balance: it covers -52 to -8, and
    // the text starts at 0.
    CreateImage(account, "ZinnetIcon", Engine::UI::PlaceAt({0, 0.5f}, {-30, 30}, {44, 44}), "Zinnet");

    // The actions stand between the two lists.
    ui->playButton = CreateButton(m, "PlayButton", "PLAY",
                                  Engine::UI::PlaceAt({0.5f, 0.5f}, {0, -40}, {300, 160}), "Button");
    ui->howToPlayButton = CreateButton(m, "HowToPlayButton", "How to play",
                                       Engine::UI::PlaceAt({0.5f, 0.5f}, {0, 125}, {300, 105}), "ButtonBlue");
    ui->keldLinkButton = CreateButton(m, "KeldLinkButton", "My wallet",
                                      Engine::UI::PlaceAt({0.5f, 0.5f}, {0, 250}, {300, 105}), "ButtonBlue");
    // Under the account row, clear of the lists, the road and the ad banner.
    ui->settingsButton =
        CreateButton(m, "SettingsButton", "Settings",
                     Engine::UI::PlaceAt({1, 0}, {-40, 190}, {300, 100}, {1, 0}), "ButtonBlue");
    // The panels are 620 wide, so they begin 170 from the middle and leave 20 on either side of
    // the 300-wide buttons.
    ui->shopContentTransform = ListPanel(m, "Shop", "Shop", {-480, 40});
    ui->leaderboardContentTransform = ListPanel(m, "Leaderboard", "Leaderboard", {480, 40});
    ui->leaderboardRowsShown = kLeaderboardRowsShown;
    // Added to the panel rather than the column, so the layout does not treat it as a row.
    ui->leaderboardEmptyText = CreateText(ui->leaderboardContentTransform->Parent(), "Empty",
                                          "No scores yet.\nLog in and play to be first.",
                                          Engine::UI::PlaceAt({0.5f, 0}, {0, 260}, {520, 160}), 36, kMuted);
    ui->catalogItemTemplate = {"CatalogItem", BuildShopRow};
    ui->leaderboardItemTemplate = {"LeaderboardItem", BuildLeaderboardRow};
    // Everything the controller uses must be set above this line, since this is when its OnEnable
    // runs.
    canvas->SetActive(true);
    return ui;
}

}  // namespace Calvora::Scenes
