// The wallet's pages drawn in the window: the page's links are buttons, and following one reports
// where it leads; the close button and the back key ask to close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/webview.h"
#include "support/engine_fixture.h"
#include "support/fault_server.h"
#include "trundlo/web_view_screen.h"

namespace {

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
        server.On("GET", "/approve", [](const TestSupport::ReceivedRequest&) {
            TestSupport::Reply reply;
            reply.status = 302;
            reply.headers = {{"Location", "com.calvora.trundlo://?requestId=r1&txId=t1"}};
            return reply;
        });
        screen = Calvora::App::WebViewScreen::Create(views);
        view = Engine::CreateObject("WalletPage")->AddComponent<Engine::Web::WebView>();
        view->OnPageStarted.Subscribe(
            this, [this](Engine::Web::WebView&, const std::string& url) { started.push_back(url); });
        view->SetShouldClose([this](Engine::Web::WebView&) {
            ++closeAsked;
            return true;
        });
        view->Load(server.Url("/page"));
        view->Show(false, Engine::Web::Edge::None, 0);
    }
    void TearDown() override { view->OnPageStarted.Unsubscribe(this); }

    Engine::UI::Button* ButtonLabelled(const std::string& label) {
        std::vector<Engine::UI::Button*> buttons;
        screen->gameObject().GetComponentsInChildren(buttons);
        for (auto* b : buttons)
            if (auto* t = Engine::UI::FindText(b->gameObject()); t && t->text == label) return b;
        return nullptr;
    }
    bool StepUntil(const std::function<bool()>& condition) {
        for (int i = 0; i < 500; ++i) {
            runtime().Step();
            if (condition()) return true;
            runtime().HttpClient().Wait(5);
        }
        return false;
    }

    TestSupport::FaultServer server;
    Engine::Web::DesktopWebViews views;
    Calvora::App::WebViewScreen* screen = nullptr;
    Engine::Web::WebView* view = nullptr;
    std::vector<std::string> started;
    int closeAsked = 0;
};

TEST_F(WebViewScreenTest, LinksAreButtonsThatFollowToTheDeepLink) {
    ASSERT_TRUE(StepUntil([&] { return ButtonLabelled("Approve") != nullptr; }));
    EXPECT_NE(ButtonLabelled("Decline"), nullptr);
    ASSERT_TRUE(ButtonLabelled("Approve")->Click());
    ASSERT_TRUE(StepUntil(
        [&] { return !started.empty() && started.back().rfind("com.calvora.trundlo://", 0) == 0; }));
    EXPECT_EQ(started.back(), "com.calvora.trundlo://?requestId=r1&txId=t1");
}

TEST_F(WebViewScreenTest, CloseAndTheBackKeyAskToClose) {
    ASSERT_TRUE(StepUntil([&] { return ButtonLabelled("Close") != nullptr; }));
    ASSERT_TRUE(ButtonLabelled("Close")->Click());
    EXPECT_EQ(closeAsked, 1);
    view->Show(false, Engine::Web::Edge::None, 0);
    runtime().StepFrames(2);
    Engine::UI::InjectKey(Engine::UI::Key::Back);
    runtime().StepFrames(2);
    EXPECT_EQ(closeAsked, 2);
}

}  // namespace
