// Every popup of the shipped data and every screen, filled with the longest texts the game really
// shows, drawn by the software renderer: each text's drawn bounds lie inside its own rect and its
// panel, and cross no button or other text.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "bridge/catalog_item_ui.h"
#include "bridge/keld_bridge.h"
#include "bridge/keld_bridge_ui.h"
#include "player/player.h"
#include "runtime/render/render_system.h"
#include "scenes/main_menu.h"
#include "screens/page_viewer.h"
#include "screens/settings_popup.h"
#include "screens_fixture.h"
#include "support/text_bounds.h"

namespace ScreensTest {
namespace {

using Engine::UI::Rect;

// Fills the popups and screens with long texts, draws them offscreen and hands them to a shared
// check of the drawn text bounds. CheckPopup shows one popup of the shipped data at a time and
// passes its panel to Check; the menu and the game screens go to Check directly, by canvas or
// panel. Popups and shop items come from the game's own data files, so new entries there reach
// these tests. Texts are written straight into the widgets where the game would take long to
// produce them.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The hash and the address have no spaces, so they can't wrap between words, which makes them
// harder to fit than a sentence of the same length.
const std::string kHash = "0x9f2c4e6a8b0d1f3e5a7c9b1d3f5e7a9c0b2d4f6e8a0c2e4b6d8f0a1c3e5b7d9f1a";
const std::string kEmail = "alexandra.konstantinopoulou@example-mail.com";
const std::string kGuestPurchase = "Zinnets purchased as Guest, cannot be used in another game or device.";
const std::string kGuestLogout = "You will lose all your Zinnets, when you logout. Proceed?";

// A missing or broken file makes the parser throw, so a test can't pass on empty data.
nlohmann::json ShippedData(const char* file) {
    std::ifstream in(std::string(TRUNDLO_ASSETS_DIR) + "/" + file);
    return nlohmann::json::parse(in);
}

class TextBoundsTest : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        EXPECT_TRUE(Calvora::Scenes::RegisterScenes({}));
        renderer = Engine::RenderSystem::CreateOffscreen(runtime(), kWidth, kHeight);
        ASSERT_NE(renderer, nullptr);
        renderer->enabled = false;
    }
    void TearDown() override {
        // The renderer goes before the runtime it was created on.
        renderer.reset();
        ScreensFixture::TearDown();
    }

    // Draws a frame and checks every shown text under `root`.
    void Check(const Engine::GameObject& root, const std::string& where) {
        // The bounds checked below are those of the drawn text, so the frame comes first.
        renderer->DrawFrame();
        // With this variable set, each checked frame is also saved in the folder it names, under
        // the same label that the failures carry.
        if (const char* dir = std::getenv("TRUNDLO_TEST_SHOTS"))
            renderer->SaveScreenshot(std::filesystem::path(dir) / (where + ".png"));
        TestSupport::ExpectTextsInside(root, where);
    }

    // A popup of the shipped data with these texts, shown and checked.
    void CheckPopup(const std::string& name, const std::vector<std::string>& labels,
                    const std::vector<std::string>& buttonLabels, const std::string& where) {
        Engine::Popups::Popup popup = Engine::Popups::Get(name);
        ASSERT_TRUE(popup.IsValid()) << name;
        // An empty list leaves the popup's own texts in place.
        if (!labels.empty()) popup.SetLabels(labels);
        if (!buttonLabels.empty()) popup.SetButtonLabels(buttonLabels);
        // Without an animation the popup is in its final place after one step.
        popup.Show(Engine::Popups::Transition::Instant);
        runtime().Step();
        Check(*popup.Panel(), where);
        // Several calls in a row use the same popup, so it is put away before the next one fills
        // it.
        popup.Hide(Engine::Popups::Transition::Instant);
        runtime().Step();
    }

    std::unique_ptr<Engine::RenderSystem> renderer;
};

TEST_F(TextBoundsTest, EveryPopupWithItsLongestTexts) {
    const nlohmann::json popups = ShippedData("game.json").at("popups");
    // The names covered so far. The loop at the end compares them with the shipped data, so a
    // popup added there without a case here fails the test.
    std::set<std::string> checked;
    CheckPopup("Notification", {"Notification", "Zinnets awarded: " + kHash}, {}, "notification-award");
    CheckPopup("Notification",
               {"Notification", "Zinnets Transaction fail: Insufficient balance for a transfer"}, {},
               "notification-transfer");
    CheckPopup("Notification", {"Purchase", "Begin"}, {}, "notification-purchase");
    checked.insert("Notification");
    CheckPopup("YesAndNo", {"Guest Mode", kGuestPurchase}, {"Buy", "Cancel"}, "yesandno-purchase");
    CheckPopup("YesAndNo", {"Guest Mode", kGuestLogout}, {"Logout", "Cancel"}, "yesandno-logout");
    checked.insert("YesAndNo");
    CheckPopup("YesAndNo", {"Store", "Buy Medium Zinnet Pack for $4.99?"}, {"Buy", "Cancel"},
               "yesandno-store");
    CheckPopup("GameOver", {"Game Over", "SCORE\n1234567"}, {}, "gameover");
    {
        // Made by code, with its own labels.
        Engine::Popups::Popup settings = Calvora::Trundlo::ShowSettings();
        ASSERT_TRUE(settings.IsValid());
        // Shown at once, so that the single step below is enough.
        settings.Show(Engine::Popups::Transition::Instant);
        runtime().Step();
        Check(*settings.Panel(), "settings");
        settings.Hide(Engine::Popups::Transition::Instant);
        runtime().Step();
    }
    checked.insert("GameOver");
    {
        // Every page of the viewer.
        Engine::Popups::Popup popup = Engine::Popups::Get("HowToPlay");
        ASSERT_TRUE(popup.IsValid());
        popup.Show(Engine::Popups::Transition::Instant);
        runtime().Step();
        auto* viewer = popup.Panel()->GetComponentInChildren<HowToPlayPanel>();
        ASSERT_NE(viewer, nullptr);
        // Each page is checked before the click that leaves it. With three pages, pages 0, 1 and 2
        // are checked and the third click's result doesn't matter.
        for (std::size_t page = 0; page < viewer->tutorialScreens.size(); ++page) {
            Check(*popup.Panel(), "howtoplay-" + std::to_string(page));
            viewer->nextButton->Click();
            runtime().Step();
        }
        popup.Hide(Engine::Popups::Transition::Instant);
        runtime().Step();
    }
    checked.insert("HowToPlay");
    for (auto it = popups.begin(); it != popups.end(); ++it)
        EXPECT_TRUE(checked.count(it.key())) << "the popup " << it.key() << " is checked here too";
}

TEST_F(TextBoundsTest, TheMainMenuWithALongNameEveryShopItemAndAFullLeaderboard) {
    Calvora::KeldBridgeUI* ui = Calvora::Scenes::BuildMainMenu();
    Engine::GameObject& canvas = ui->gameObject();
    std::vector<Engine::Backend::CatalogRecord> items;
    const nlohmann::json catalog = ShippedData("catalog.json");
    for (const nlohmann::json& item : catalog.at("items")) {
        Engine::Backend::CatalogRecord record;
        record.itemId = item.at("itemId");
        record.displayName = item.at("displayName");
        record.description = item.at("description");
        record.virtualCurrencyPrices =
            item.at("virtualCurrencyPrices").get<std::map<std::string, std::uint32_t>>();
        // The only optional key: the others are read with at(), which throws when one is missing.
        if (item.contains("usageCount")) record.usageCount = item.at("usageCount").get<std::int32_t>();
        // The record holds this as text, so the JSON object is written back out as a string.
        record.customData = item.at("customData").dump();
        items.push_back(record);
    }
    // The events are raised by hand, in place of the services' replies.
    Calvora::KeldBridge::OnCatalogUpdated.Raise(items);
    // Makes sure the shop really was filled; an empty one would pass the bounds check with nothing
    // in it.
    ASSERT_EQ(ui->catalogItemsUI.size(), 4u);
    Engine::Backend::LeaderboardReply board;
    // Eight rows with the long address on every odd one and scores from 99999 down to 99992.
    for (int i = 0; i < 8; ++i)
        board.leaderboard.push_back({i, "p" + std::to_string(i), i % 2 ? kEmail : "Guest", 99999 - i});
    Calvora::KeldBridge::OnLeaderboardHandlerStatusChanged.Raise(board);
    Engine::Navigation::SendGameEvent("OnGuestLogin");
    // Written after the login event, so the long name replaces whatever the event put there.
    ui->usernameText->text = kEmail;
    ui->balanceText->text = "Refreshing...";
    runtime().Step();
    Check(canvas, "menu-refreshing");
    // No step between writing and checking, so nothing can replace the text.
    ui->balanceText->text = "1234567890";
    Check(canvas, "menu");
}

TEST_F(TextBoundsTest, TheGameHudThePausePanelAndTheResult) {
    RecordGameOver();
    LoadGame();
    ASSERT_TRUE(
        runtime().StepUntil([] { return GameController::CurrentGameState() == GameState::InGame; }, 400));
    Engine::GameObject& canvas = *Engine::FindObject("GameHud");
    DataManager::SetCoinsCollected(99999);
    runtime().Step();
    // The coins go through the step above, but this text is written after it and checked without
    // another, since the running game could overwrite it.
    Engine::UI::FindText(*menu().kms)->text = "99999";
    Check(canvas, "hud");

    // The game scene's own message panel.
    menu().NotificationScript()->SetNotificationMessage("Zinnets awarded: " + kHash);
    runtime().Step();
    Check(menu().NotificationScript()->gameObject(), "hud-notification");
    // Hidden again so that it doesn't lie over the screens checked next.
    menu().NotificationScript()->gameObject().SetActive(false);

    ASSERT_TRUE(menu().pauseButton->Click());
    runtime().Step();
    Check(*menu().pausePanel, "paused");

    ASSERT_TRUE(menu().resumeButton->Click());
    // A generous limit, 150 seconds at 60 steps a second, for the run to be in play again after
    // the pause.
    ASSERT_TRUE(
        runtime().StepUntil([] { return GameController::CurrentGameState() == GameState::InGame; }, 9000));
    Player::OnPlayerStateChanged.Raise(Player::PlayerState::ScareCrow);
    // Thirty steps for the banner to come up.
    Seconds(0.5);
    Check(canvas, "banner");

    GameController::GameOver("OUT OF LIVES");
    runtime().Step();
    Check(canvas, "result");

    // The game-over choices come up below the totals, which stay in view.
    Engine::Popups::Popup popup = Engine::Popups::Get("GameOver");
    popup.SetLabels({"Game Over", "SCORE\n" + std::to_string(GameController::Score())});
    popup.Show(Engine::Popups::Transition::Instant);
    runtime().Step();
    Check(*popup.Panel(), "result-choices");
    // Both rects are in screen coordinates, so they can be compared although the panels have
    // different parents.
    const Rect totals =
        Engine::FindObject("ResultPanel")->GetComponent<Engine::UI::RectTransform>()->ScreenRect();
    const Rect choices = popup.Panel()->GetComponent<Engine::UI::RectTransform>()->ScreenRect();
    EXPECT_FALSE(TestSupport::Overlaps(totals, choices))
        << TestSupport::Describe(totals) << " " << TestSupport::Describe(choices);
}

}  // namespace
}  // namespace ScreensTest
