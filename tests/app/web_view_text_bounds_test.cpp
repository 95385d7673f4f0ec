// The local wallet's pages as the window draws them: every text inside its panel, clear of the
// buttons, with a long e-mail typed in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ui.h"
#include "platform/webview.h"
#include "runtime/render/render_system.h"
#include "scenes/game_scene.h"
#include "services/wallet_emulator/wallet_emulator.h"
#include "support/engine_fixture.h"
#include "support/text_bounds.h"
#include "trundlo/web_view_screen.h"

namespace {

// Runs the local wallet's sign-in page through the game's own web view screen and measures where
// its text lands. SetUp starts the wallet and adds a web view to a new object; a test loads a
// wallet page, steps the runtime until its input fields exist, then calls Check after each change
// of input. Check draws one frame and measures what the screen holds at that moment, so frames
// must be stepped between typing and checking.
class WalletPageTextTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        // The game's looks, as in the window.
        ASSERT_TRUE(Calvora::Scenes::RegisterScenes({}));
        renderer = Engine::RenderSystem::CreateOffscreen(runtime(), 1280, 720);
        ASSERT_NE(renderer, nullptr);
        renderer->enabled = false;
        Calvora::Services::WalletEmulatorSettings settings;
        settings.dataFolder = dir.Path() / "wallet";
        // Must equal the client_id in the URL the test loads.
        settings.clientId = "trundlo-test-app";
        settings.clientSecret = "test-client-secret";
        settings.serverApiToken = "test-server-token";
        settings.gameAccountAddress = "0x00000000000000000000000000000000000000aa";
        wallet = std::make_unique<Calvora::Services::WalletEmulator>(settings);
        ASSERT_TRUE(wallet->Start()) << wallet->LastError();
        screen = Calvora::App::WebViewScreen::Create(views);
        view = Engine::CreateObject("WalletPage")->AddComponent<Engine::Web::WebView>();
    }
    // Frees the renderer ahead of the other members; left to destruction, the views and the wallet
    // would go first.
    void TearDown() override { renderer.reset(); }

    // Steps before it first tests the condition, and gives up with false after 500 rounds, so a
    // page that never loads fails the test instead of hanging it.
    bool StepUntil(const std::function<bool()>& condition) {
        for (int i = 0; i < 500; ++i) {
            runtime().Step();
            if (condition()) return true;
            runtime().HttpClient().Wait(5);
        }
        return false;
    }
    std::size_t Fields() {
        std::vector<Engine::UI::InputField*> fields;
        screen->gameObject().GetComponentsInChildren(fields);
        return fields.size();
    }
    void Check(const std::string& where) {
        renderer->DrawFrame();
        // Without the variable no picture is written; with it, each check saves one named after
        // its label, such as wallet-sign-in.png.
        if (const char* shots = std::getenv("TRUNDLO_TEST_SHOTS"))
            renderer->SaveScreenshot(std::filesystem::path(shots) / (where + ".png"));
        TestSupport::ExpectTextsInside(screen->gameObject(), where);
        std::vector<Engine::UI::InputField*> fields;
        screen->gameObject().GetComponentsInChildren(fields);
        for (const Engine::UI::InputField* field : fields) {
            const Engine::UI::Rect r =
                field->gameObject().GetComponent<Engine::UI::RectTransform>()->ScreenRect();
            const Engine::UI::Rect drawn = field->DrawnBounds();
            EXPECT_GE(drawn.x, r.x) << where;
            // The right edge has 1.5 units of slack, the left none: a field at x 100, 200 wide,
            // accepts text drawn from 100 to 301.5.
            EXPECT_LE(drawn.x + drawn.width, r.x + r.width + 1.5f) << where << " " << field->text;
        }
    }

    // Declared first, so destroyed last, after the wallet whose data folder lies inside it.
    TestSupport::TempDir dir;
    std::unique_ptr<Engine::RenderSystem> renderer;
    std::unique_ptr<Calvora::Services::WalletEmulator> wallet;
    Engine::Web::DesktopWebViews views;
    Calvora::App::WebViewScreen* screen = nullptr;
    Engine::Web::WebView* view = nullptr;
};

TEST_F(WalletPageTextTest, TheSignInPageWithALongEmailFitsItsPanel) {
    view->Load(
        wallet->BaseUrl() +
        "/oauth/authorize?response_type=code&client_id=trundlo-test-app&redirect_uri=com.calvora.trundlo://"
        "&inline=true");
    view->Show(false, Engine::Web::Edge::None, 0);
    // The front view is only asked once three fields exist.
    ASSERT_TRUE(StepUntil([&] { return Fields() == 3 && !views.Front()->IsLoading(); }));
    runtime().StepFrames(2);
    Check("wallet-sign-in");
    // No field is selected first, so the 44 characters go to the one the page has focused.
    Engine::UI::InjectText("alexandra.konstantinopoulou@example-mail.com");
    runtime().StepFrames(2);
    Check("wallet-sign-in-typed");
    // Moved on to the password, the e-mail keeps both its ends.
    Engine::UI::InjectKey(Engine::UI::Key::Tab);
    runtime().StepFrames(2);
    Check("wallet-sign-in-password");
}

}  // namespace
