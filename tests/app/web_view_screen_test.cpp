// The wallet's pages drawn in the window: the page's links are buttons, and following one reports
// where it leads; the close button and the back key ask to close; the local wallet's sign-in form
// is filled in by typing and submitted.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/webview.h"
#include "services/wallet_emulator/wallet_emulator.h"
#include "support/engine_fixture.h"
#include "support/fault_server.h"
#include "trundlo/web_view_screen.h"

namespace {

// Fixture that serves a small page from a local server, loads it into a web view and lets the
// screen draw it. Tests press the buttons the screen made and then read what the view reported:
// addresses in `started`, close requests in `closeAsked`.
class WebViewScreenTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        server.On("GET", "/page", [](const TestSupport::ReceivedRequest&) {
            TestSupport::Reply reply;
            reply.contentType = "text/html";
            reply.body =
                "<html><head><title>Confirm payment</title></head><body><p>Pay 100 Zinnets?</p>"
                "<a href=\"/approve\">Approve</a> <a href=\"/decline\">Decline</a></body></html>";
            return reply;
        });
        // Approving answers with a redirect to the app's own scheme, so the deep link is seen as
        // an address the view starts on, not as a page the server delivers.
        server.On("GET", "/approve", [](const TestSupport::ReceivedRequest&) {
            TestSupport::Reply reply;
            reply.status = 302;
            reply.headers = {{"Location", "com.calvora.trundlo://?requestId=r1&txId=t1"}};
            return reply;
        });
        screen = Calvora::App::WebViewScreen::Create(views);
        view = Engine::CreateObject("WalletPage")->AddComponent<Engine::Web::WebView>();
        // Subscribed before the first Load so that page's start is recorded too. `started`
        // therefore holds ordinary page addresses as well as deep links, and tests look at its
        // last entry or its prefix.
        listening_ += view->OnPageStarted.Subscribe(
            [this](Engine::Web::WebView&, const std::string& url) { started.push_back(url); });
        // Returning true lets the close go ahead, so a test that wants to close twice has to show
        // the view again in between.
        view->SetShouldClose([this](Engine::Web::WebView&) {
            ++closeAsked;
            return true;
        });
        view->Load(server.Url("/page"));
        view->Show(false, Engine::Web::Edge::None, 0);
    }
    void TearDown() override { listening_.Release(); }

    // Searches the screen afresh on each call and wants the whole label to match. It gives nullptr
    // until the page is drawn, which is what lets tests wait on it.
    Engine::UI::Button* ButtonLabelled(const std::string& label) {
        std::vector<Engine::UI::Button*> buttons;
        screen->gameObject().GetComponentsInChildren(buttons);
        for (auto* b : buttons)
            if (auto* t = Engine::UI::FindText(b->gameObject()); t && t->text == label) return b;
        return nullptr;
    }
    static Engine::UI::Rect ComputeRect(const Engine::UI::Button& b) {
        return b.gameObject().GetComponent<Engine::UI::RectTransform>()->ScreenRect();
    }
    // Bounded like the other fixtures: a sign-in's slow password hash under the sanitizers on a
    // loaded machine takes seconds.
    bool StepUntil(const std::function<bool()>& condition) {
        // Steps before it checks, so even a condition that already holds costs one frame. After
        // 6000 frames it gives up and returns false.
        for (int i = 0; i < 6000; ++i) {
            runtime().Step();
            if (condition()) return true;
            runtime().HttpClient().Wait(5);
        }
        return false;
    }

    // Members are destroyed in reverse order, so the server outlives the views that load from it.
    TestSupport::FaultServer server;
    Engine::Web::DesktopWebViews views;
    Calvora::App::WebViewScreen* screen = nullptr;
    Engine::Web::WebView* view = nullptr;
    std::vector<std::string> started;
    int closeAsked = 0;

private:
    Engine::Subscriptions listening_;
};

TEST_F(WebViewScreenTest, LinksAreButtonsThatFollowToTheDeepLink) {
    // The page arrives over HTTP some frames after Load, so its buttons must be waited for.
    ASSERT_TRUE(StepUntil([&] { return ButtonLabelled("Approve") != nullptr; }));
    EXPECT_NE(ButtonLabelled("Decline"), nullptr);
    ASSERT_TRUE(ButtonLabelled("Approve")->Click());
    // `rfind(prefix, 0) == 0` means "starts with". The link's own http address may be reported
    // first, so the wait goes on until the redirect's target is the latest entry.
    ASSERT_TRUE(StepUntil(
        [&] { return !started.empty() && started.back().rfind("com.calvora.trundlo://", 0) == 0; }));
    EXPECT_EQ(started.back(), "com.calvora.trundlo://?requestId=r1&txId=t1");
}

TEST_F(WebViewScreenTest, CloseAndTheBackKeyAskToClose) {
    ASSERT_TRUE(StepUntil([&] { return ButtonLabelled("Close") != nullptr; }));
    ASSERT_TRUE(ButtonLabelled("Close")->Click());
    EXPECT_EQ(closeAsked, 1);
    // The first close was allowed, so the page is shown again to give the back key something to
    // close.
    view->Show(false, Engine::Web::Edge::None, 0);
    runtime().StepFrames(2);
    Engine::UI::InjectKey(Engine::UI::Key::Back);
    runtime().StepFrames(2);
    EXPECT_EQ(closeAsked, 2);
}

TEST_F(WebViewScreenTest, ButtonsStandApartWithTheirOwnLabels) {
    ASSERT_TRUE(StepUntil([&] { return ButtonLabelled("Approve") != nullptr; }));
    const Engine::UI::Rect approve = ComputeRect(*ButtonLabelled("Approve"));
    const Engine::UI::Rect decline = ComputeRect(*ButtonLabelled("Decline"));
    // With Approve at x 100 and 80 wide, Decline has to start at 190 or further right.
    EXPECT_GE(decline.x, approve.x + approve.width + 10) << "a gap between the two";
    std::vector<Engine::UI::Text*> texts;
    screen->gameObject().GetComponentsInChildren(texts);
    for (auto* t : texts) EXPECT_EQ(t->text.find("ApproveDecline"), std::string::npos) << t->text;
}

// The local wallet's sign-in page as a player meets it in the window.
class WalletPageScreenTest : public WebViewScreenTest {
protected:
    // The base set-up comes first because it makes the screen and the view; the wallet's page is
    // then loaded into that same view.
    void SetUp() override {
        WebViewScreenTest::SetUp();
        Calvora::Services::WalletEmulatorSettings settings;
        settings.dataFolder = data.Path() / "wallet";
        settings.clientId = "trundlo-test-app";
        settings.clientSecret = "test-client-secret";
        settings.serverApiToken = "test-server-token";
        settings.gameAccountAddress = "0x00000000000000000000000000000000000000aa";
        wallet = std::make_unique<Calvora::Services::WalletEmulator>(settings);
        // The wallet has to be running before its base address is used for the page below.
        ASSERT_TRUE(wallet->Start()) << wallet->LastError();
        view->Load(
            wallet->BaseUrl() +
            "/oauth/"
            "authorize?response_type=code&client_id=trundlo-test-app&redirect_uri=com.calvora.trundlo://"
            "&inline=true");
    }
    std::vector<Engine::UI::InputField*> Fields() {
        std::vector<Engine::UI::InputField*> fields;
        screen->gameObject().GetComponentsInChildren(fields);
        return fields;
    }
    // Matches part of a text, unlike ButtonLabelled, so a label with extra words around it still
    // counts.
    bool PageShows(const std::string& text) {
        std::vector<Engine::UI::Text*> texts;
        screen->gameObject().GetComponentsInChildren(texts);
        for (auto* t : texts)
            if (t->text.find(text) != std::string::npos) return true;
        return false;
    }
    // Declared before the wallet so that the folder is removed only after the wallet using it is
    // gone.
    TestSupport::TempDir data;
    std::unique_ptr<Calvora::Services::WalletEmulator> wallet;
};

TEST_F(WalletPageScreenTest, TypingTheEmailAndPasswordAndApprovingSignsIn) {
    // The base fixture's page has no input fields, so three of them mean the sign-in form has
    // replaced it.
    ASSERT_TRUE(StepUntil([&] { return Fields().size() == 3; }));
    const auto fields = Fields();
    EXPECT_TRUE(fields[0]->IsFocused()) << "typing starts in the e-mail field";
    EXPECT_EQ(fields[1]->contentType, Engine::UI::InputField::ContentType::Password);
    EXPECT_TRUE(PageShows("E-mail"));
    EXPECT_TRUE(PageShows("Password"));
    ASSERT_NE(ButtonLabelled("Approve"), nullptr);
    ASSERT_NE(ButtonLabelled("Decline"), nullptr);

    // A new account: e-mail, Tab, password, Enter.
    Engine::UI::InjectText("rani@example.org");
    Engine::UI::InjectKey(Engine::UI::Key::Tab);
    Engine::UI::InjectText("rani's password");
    Engine::UI::InjectKey(Engine::UI::Key::Enter);
    ASSERT_TRUE(StepUntil(
        [&] { return !started.empty() && started.back().rfind("com.calvora.trundlo://", 0) == 0; }));
    // Stricter than the wait above, which takes any return to the app: this one must carry a code.
    EXPECT_EQ(started.back().rfind("com.calvora.trundlo://?code=zac_", 0), 0u) << started.back();

    // Signing in again with a wrong password shows the page's error; the right one gets through.
    started.clear();
    // The list was emptied because the first sign-in's deep link would otherwise fail the check
    // that a wrong password yields none, and satisfy the final wait at once.
    view->Show(false, Engine::Web::Edge::None, 0);
    view->Load(
        wallet->BaseUrl() +
        "/oauth/authorize?response_type=code&client_id=trundlo-test-app&redirect_uri=com.calvora.trundlo://");
    // The earlier form also has three fields, so the count alone could be met before the new page
    // is in; typing waits for loading to end.
    ASSERT_TRUE(StepUntil([&] { return Fields().size() == 3 && !views.Front()->IsLoading(); }));
    Engine::UI::InjectText("rani@example.org");
    Engine::UI::InjectKey(Engine::UI::Key::Tab);
    Engine::UI::InjectText("not the password");
    // Gives the injected keys and text frames to reach the fields before the button submits them.
    runtime().StepFrames(2);
    ASSERT_TRUE(ButtonLabelled("Approve")->Click());
    ASSERT_TRUE(StepUntil([&] { return PageShows("Wrong e-mail or password."); }));
    std::vector<Engine::UI::Text*> texts;
    screen->gameObject().GetComponentsInChildren(texts);
    for (auto* t : texts) {
        if (t->text == "Wrong e-mail or password.") {
            EXPECT_GT(t->color.r, 0.5f) << "the page's error stands out";
        }
    }
    // Page addresses are expected here; what must not appear is a return to the app after the
    // wrong password.
    for (const auto& url : started) EXPECT_NE(url.rfind("com.calvora.trundlo://", 0), 0u) << url;
    ASSERT_TRUE(StepUntil([&] { return Fields().size() == 3; }));
    EXPECT_EQ(Fields()[0]->text, "rani@example.org") << "the e-mail stays typed in";
    // The e-mail is already filled in, so focus goes straight to the password. The field is looked
    // up again because `fields` points into the first form.
    Fields()[1]->ActivateInputField();
    Engine::UI::InjectText("rani's password");
    Engine::UI::InjectKey(Engine::UI::Key::Enter);
    ASSERT_TRUE(StepUntil(
        [&] { return !started.empty() && started.back().rfind("com.calvora.trundlo://?code=", 0) == 0; }));
}

}  // namespace
