// The wallet's web view on the scripted backend, and the desktop backend's page model.
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "runtime/webview/desktop_web_view.h"
#include "runtime/webview/html_page.h"
#include "support/fault_server.h"
#include "wallet/zinnets_web_view.h"

namespace WalletClientTest {
namespace {

using ZinnetsSDK::ZinnetsWebView;

// Fixture for the pages opened through ZinnetsWebView. The scripted `views` number them in order
// of opening, so `At(0)` is the first page a test opens, and they record loads and calls as text.
// Tests play the browser by calling StartLoading, Rotate or UserCloses with that number.
class WebViewTest : public ClientTest {
protected:
    // The address and the `external` flag exactly as the handler got them, oldest first; stays
    // empty in tests that do not call ListenForDeepLinks.
    std::vector<std::pair<std::string, bool>> deepLinks;
    void ListenForDeepLinks() {
        // The handler captures the fixture, so it must not be called once the test object is gone.
        ZinnetsWebView::OnDeepLink = [this](const std::string& url, bool external) {
            deepLinks.emplace_back(url, external);
        };
    }
};

TEST_F(WebViewTest, OpensAFullScreenViewThatFollowsRotation) {
    ZinnetsWebView* page = ZinnetsWebView::OpenURL("http://127.0.0.1:1/oauth/authorize?x=1");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->gameObject().Name(), "ZinnetsWebView");
    ASSERT_EQ(views->Count(), 1u);
    EXPECT_EQ(views->At(0).loads, std::vector<std::string>{"http://127.0.0.1:1/oauth/authorize?x=1"});
    // The order matters as much as the values: the frame covers the whole 1280 by 720 screen
    // before the view is shown, so it does not appear at another size first.
    EXPECT_EQ(views->At(0).calls,
              (std::vector<std::string>{"frame 0 0 1280 720", "show fade=0 edge=bottom 0.4"}));
    // Turning the screen swaps the sides, and the open view has to take the new frame without
    // being opened again.
    views->Rotate(720, 1280, Engine::Web::Orientation::Portrait);
    EXPECT_EQ(views->At(0).frame, (Engine::Web::Frame{0, 0, 720, 1280}));
    EXPECT_TRUE(log.Contains("Web view open url: http://127.0.0.1:1/oauth/authorize?x=1"));
}

TEST_F(WebViewTest, HandsTheDeepLinkOverOnceAndHides) {
    ListenForDeepLinks();
    ZinnetsWebView::OpenURL("http://127.0.0.1:1/requests/r1?inline=true");
    views->StartLoading(0, "http://127.0.0.1:1/requests/r1/approve?consent=c");
    EXPECT_TRUE(deepLinks.empty()) << "an address of the wallet site is left to load";
    EXPECT_TRUE(views->At(0).showing);
    // Only the change of scheme separates this address from the previous one. It is passed on
    // whole, query included, because the ids of the answer are in the query.
    views->StartLoading(0, "com.calvora.trundlo://?requestId=r1&txId=t1");
    ASSERT_EQ(deepLinks.size(), 1u);
    EXPECT_EQ(deepLinks[0],
              std::make_pair(std::string("com.calvora.trundlo://?requestId=r1&txId=t1"), false));
    EXPECT_FALSE(views->At(0).showing);
    // Looking at the last call only keeps the test free of what came before. The view leaves
    // without an edge, although it came in from the bottom one.
    EXPECT_EQ(views->At(0).calls.back(), "hide fade=0 edge=none 0.4");
}

// ListenForDeepLinks is not called here, so this test supplies no handler. The view must still
// hide, as the flow is over whether or not somebody takes the answer.
TEST_F(WebViewTest, ADeepLinkWithoutAHandlerOnlyHides) {
    ZinnetsWebView::OpenURL("http://127.0.0.1:1/p");
    views->StartLoading(0, "com.calvora.trundlo://?code=unused-code-1");
    NoteCredential("unused-code-1");
    EXPECT_FALSE(views->At(0).showing);
}

// Close handlers are stored per page and used up by running. The two pages stay open side by side
// so that a handler run for the wrong page would show in `ran`.
TEST_F(WebViewTest, ClosingRunsTheHandlersOfThatPageOnly) {
    std::vector<std::string> ran;
    ZinnetsWebView* first = ZinnetsWebView::OpenURL("http://127.0.0.1:1/a");
    ZinnetsWebView* second = ZinnetsWebView::OpenURL("http://127.0.0.1:1/b");
    ZinnetsWebView::OnCancelled.Add(first, [&] { ran.push_back("first"); });
    ZinnetsWebView::OnCancelled.Add(second, [&] { ran.push_back("second"); });
    // A null page stands for whichever page closes first. It is used up like the others: page 0
    // takes it, and closing page 1 later runs "second" alone.
    ZinnetsWebView::OnCancelled.Add(nullptr, [&] { ran.push_back("any page"); });
    // This handler adds another one for the same page while the handlers are being run. The new
    // one has to survive this close but wait for the next, so the list being run must not be
    // disturbed by additions to it.
    ZinnetsWebView::OnCancelled.Add(first, [&] {
        ran.push_back("first again");
        ZinnetsWebView::OnCancelled.Add(first, [&] { ran.push_back("added while closing"); });
    });

    // Handlers run in the order they were added, with "second" passed over because it belongs to
    // the other page.
    EXPECT_TRUE(views->UserCloses(0));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "any page", "first again"}));
    EXPECT_FALSE(views->At(0).showing);
    EXPECT_TRUE(views->At(1).showing);
    EXPECT_TRUE(log.Contains("Should close"));
    ran.clear();
    // The first page is hidden but can still be closed again; only the handler added during the
    // last close is left for it.
    EXPECT_TRUE(views->UserCloses(0));
    EXPECT_EQ(ran, std::vector<std::string>{"added while closing"});
    ran.clear();
    EXPECT_TRUE(views->UserCloses(1));
    EXPECT_EQ(ran, std::vector<std::string>{"second"});
    // The handlers refer to the local `ran`, so one left behind would point at a dead vector once
    // this test returns.
    EXPECT_TRUE(ZinnetsWebView::OnCancelled.Empty());
}

TEST_F(WebViewTest, APageEndedByDeepLinkDropsItsCloseHandlers) {
    ListenForDeepLinks();
    int cancelled = 0;
    ZinnetsWebView* page = ZinnetsWebView::OpenURL("http://127.0.0.1:1/a");
    ZinnetsWebView::OnCancelled.Add(page, [&] { ++cancelled; });
    views->StartLoading(0, "com.calvora.trundlo://?requestId=r&txId=t");
    // The second page gets number 1. Closing it must not run what was registered for the first,
    // which ended with an answer and so was not cancelled.
    ZinnetsWebView::OpenURL("http://127.0.0.1:1/b");
    views->UserCloses(1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(deepLinks.size(), 1u);
}

TEST(HtmlPage, ReadsTitleTextAndAbsoluteLinks) {
    // The page is full of traps: there are link tags inside the style, the script and the comment,
    // and none of them may turn into a link or a line. Single and double quoted attributes both
    // occur.
    const Engine::Web::PageModel page = Engine::Web::ParseHtmlPage(
        R"(<!doctype html><html><head><title>Confirm &amp; pay</title><style>h1{content:"<a href=x>"}</style>
        <script>document.write("<a href='/evil'>x</a>")</script></head><body><main>
        <h1>Confirm   payment</h1><p class="amount">5 Zinnets</p><!-- <a href="/hidden">no</a> -->
        <p>A &lt;b&gt; &#8364;&#x41;</p>
        <a class="button" href="/requests/r1/approve?consent=c&amp;redirect_uri=com.calvora.trundlo%3A%2F%2F">Approve</a>
        <a href='decline?x=1'>Decline</a><a href="https://other.example/x">Elsewhere</a></main></body></html>)",
        "http://127.0.0.1:5/requests/r1?inline=true");
    EXPECT_EQ(page.title, "Confirm & pay");
    // Links are buttons of their own, not text run together.
    EXPECT_EQ(page.lines, (std::vector<std::string>{"Confirm payment", "5 Zinnets",
                                                    "A <b> \xe2\x82\xac"
                                                    "A"}));
    ASSERT_EQ(page.links.size(), 3u);
    EXPECT_EQ(page.links[0].text, "Approve");
    // `&amp;` is decoded because it belongs to the HTML, while `%3A%2F%2F` is kept because it
    // belongs to the address. Decoding both would change the nested redirect address.
    EXPECT_EQ(page.links[0].url,
              "http://127.0.0.1:5/requests/r1/approve?consent=c&redirect_uri=com.calvora.trundlo%3A%2F%2F");
    // A relative link replaces what follows the last slash of the page's path, so `r1?inline=true`
    // gives way to `decline?x=1` under `/requests/`.
    EXPECT_EQ(page.links[1].url, "http://127.0.0.1:5/requests/decline?x=1");
    EXPECT_EQ(page.links[2].url, "https://other.example/x");
}

TEST(HtmlPage, ReadsFormsWithTheirLabelledFieldsAndButtons) {
    // The two forms differ on purpose: the first states its method, action and names, the second
    // leaves all of them out and so tests the defaults.
    const Engine::Web::PageModel page = Engine::Web::ParseHtmlPage(
        R"(<p>Sign in</p><p class="error" role="alert">Wrong <b>password</b>.</p><form method="POST" action="/login?old=1"><input type="hidden" name="consent" value="c&amp;1">
        <label>E-mail <input type="email" name="email" value="a@b.c"></label>
        <label for="pw">Password</label><input id="pw" type="password" name="password">
        <input name="nick" placeholder="Your name"><input type="checkbox" name="remember">
        <button type="submit" name="go" value="yes">Approve</button><button type="button">Help</button>
        </form><form><input type="submit" value="Search"></form><a href="/d">Decline</a>)",
        "http://127.0.0.1:5/page?x=1");
    // Text inside a form goes to its fields and buttons, not to the lines. The `<b>` does not
    // break its line, and the alert is listed both here and among the alerts.
    EXPECT_EQ(page.lines, (std::vector<std::string>{"Sign in", "Wrong password."}));
    EXPECT_EQ(page.alerts, std::vector<std::string>{"Wrong password."});
    ASSERT_EQ(page.forms.size(), 2u);
    const Engine::Web::PageForm& login = page.forms[0];
    // The method is kept in lower case here and comes out in upper case from SubmitForm.
    EXPECT_EQ(login.method, "post");
    EXPECT_EQ(login.action, "http://127.0.0.1:5/login?old=1");
    // Hidden, e-mail, password and nick, in document order; the checkbox is not among the fields.
    ASSERT_EQ(login.fields.size(), 4u);
    EXPECT_TRUE(login.fields[0].Hidden());
    EXPECT_EQ(login.fields[0].value, "c&1");
    // This label wraps its input, while the password's label stands apart and is matched through
    // `for` and `id`.
    EXPECT_EQ(login.fields[1].label, "E-mail");
    EXPECT_EQ(login.fields[1].type, "email");
    EXPECT_EQ(login.fields[2].label, "Password");
    EXPECT_TRUE(login.fields[2].Secret());
    EXPECT_EQ(login.fields[3].type, "text");
    EXPECT_EQ(login.fields[3].placeholder, "Your name");
    // The Help button has type `button`, which submits nothing, so it is left out.
    ASSERT_EQ(login.buttons.size(), 1u);
    EXPECT_EQ(login.buttons[0].text, "Approve");

    // The parsed page is const, so the field is filled in on a copy, and the pressed button is
    // taken from that same copy.
    Engine::Web::PageForm filled = login;
    filled.fields[2].value = "p&ss word/é";
    const Engine::Web::FormSubmission post = Engine::Web::SubmitForm(filled, &filled.buttons[0]);
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.url, "http://127.0.0.1:5/login?old=1");
    // Fields follow in page order, and the pressed button comes last. `c&1` becomes `c%261`, the
    // space a plus, and é its two UTF-8 bytes. The empty nick is still sent, as `nick=`.
    EXPECT_EQ(post.body, "consent=c%261&email=a%40b.c&password=p%26ss+word%2F%C3%A9&nick=&go=yes");
    // Without an action the form goes to the page's own address, and a GET replaces the old query
    // `x=1`. The button has no name and adds nothing, which leaves a bare question mark.
    const Engine::Web::FormSubmission get = Engine::Web::SubmitForm(page.forms[1], &page.forms[1].buttons[0]);
    EXPECT_EQ(page.forms[1].buttons[0].text, "Search");
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.url, "http://127.0.0.1:5/page?");
}

TEST(HtmlPage, ResolvesReferencesAgainstThePage) {
    // The base has a path, a query and a fragment, so each case shows which of them survive.
    // `../d` climbs from `/a/b/` to `/a/`; three climbs would go above the root and stop there.
    // `?z=2` keeps the path but drops the fragment, while `#g` keeps the query too.
    const std::string base = "http://127.0.0.1:5/a/b/c?q=1#f";
    struct Case {
        const char* reference;
        const char* resolved;
    };
    const Case cases[] = {
        {"com.calvora.trundlo://?code=1", "com.calvora.trundlo://?code=1"},
        {"/x?y", "http://127.0.0.1:5/x?y"},
        {"d", "http://127.0.0.1:5/a/b/d"},
        {"../d", "http://127.0.0.1:5/a/d"},
        {"./../../../d", "http://127.0.0.1:5/d"},
        {"?z=2", "http://127.0.0.1:5/a/b/c?z=2"},
        {"#g", "http://127.0.0.1:5/a/b/c?q=1#g"},
        {"//other:1/p", "http://other:1/p"},
        {"", "http://127.0.0.1:5/a/b/c?q=1#f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Engine::Web::ResolveUrl(base, c.reference), c.resolved) << c.reference;
}

// The desktop model against a loopback server: pages are fetched and read, links followed, and
// every address started is reported, redirects included, the deep link last and never fetched.
class DesktopModelTest : public WebViewTest {
protected:
    TestSupport::FaultServer server;
    std::unique_ptr<Engine::Web::DesktopWebViews> desktop;
    std::vector<std::string> started;
    DesktopModelTest() {
        // The scripted backend goes before the desktop one is made, so the two never exist
        // together and OpenURL reaches the desktop views.
        views.reset();
        desktop = std::make_unique<Engine::Web::DesktopWebViews>();
    }
    // Subscribing happens after OpenURL has returned, yet tests expect the first address in
    // `started`. This works only because a page start is reported later, while the runtime steps.
    // The newest desktop view is the one just opened.
    Engine::Web::DesktopWebView* Open(const std::string& url) {
        ZinnetsWebView* page = ZinnetsWebView::OpenURL(url);
        listening_ += page->View()->OnPageStarted.Subscribe(
            [this](Engine::Web::WebView&, const std::string& u) { started.push_back(u); });
        return desktop->Views().back();
    }

private:
    // Declared last and therefore destroyed first, before the `started` list that the handlers
    // write to.
    Engine::Subscriptions listening_;
};

TEST_F(DesktopModelTest, LoadsAPageAndItsLinks) {
    server.Respond("GET", "/page", 200, "<title>Pay</title><p>Pay 5</p><a href=\"/next\">Approve</a>",
                   "text/html");
    server.Respond("GET", "/next", 500, "<p>Broken</p>", "text/html");
    Engine::Web::DesktopWebView* view = Open(server.Url("/page"));
    ASSERT_TRUE(StepUntil([&] { return !view->IsLoading(); }));
    EXPECT_EQ(view->Page().title, "Pay");
    EXPECT_EQ(view->Page().status, 200);
    ASSERT_EQ(view->Page().links.size(), 1u);
    // Links are found by their text regardless of case: the page says "Approve".
    EXPECT_TRUE(view->FollowNamed("approve"));
    ASSERT_TRUE(StepUntil([&] { return !view->IsLoading(); }));
    // A failed reply is still read as a page, with its body in the lines and its status in
    // `error`.
    EXPECT_EQ(view->Page().lines, std::vector<std::string>{"Broken"});
    EXPECT_EQ(view->Page().error, "500 Internal Server Error");
    EXPECT_EQ(started, (std::vector<std::string>{server.Url("/page"), server.Url("/next")}));
    EXPECT_FALSE(view->FollowNamed("Decline"));
}

TEST_F(DesktopModelTest, FollowsRedirectsAndReportsTheDeepLinkWithoutFetchingIt) {
    if (!Engine::Web::DesktopWebViews::CanFollowRedirects())
        GTEST_SKIP() << "the HTTP layer does not expose reply headers (Location) yet";
    ListenForDeepLinks();
    // The first redirect is relative, so it has to be resolved against the address of `/go` before
    // it can be fetched.
    server.On("GET", "/go", [](const TestSupport::ReceivedRequest&) {
        return TestSupport::Reply{302, "", "text/plain", {{"Location", "/hop"}}};
    });
    server.On("GET", "/hop", [](const TestSupport::ReceivedRequest&) {
        return TestSupport::Reply{
            302, "", "text/plain", {{"Location", "com.calvora.trundlo://?requestId=r&txId=t"}}};
    });
    Engine::Web::DesktopWebView* view = Open(server.Url("/go"));
    ASSERT_TRUE(StepUntil([&] { return !view->IsLoading(); }));
    // Three addresses are started but the server counts two requests; the difference is the deep
    // link, which is announced and then ends the page.
    EXPECT_EQ(started, (std::vector<std::string>{server.Url("/go"), server.Url("/hop"),
                                                 "com.calvora.trundlo://?requestId=r&txId=t"}));
    ASSERT_EQ(deepLinks.size(), 1u);
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_FALSE(view->IsShowing());
}

}  // namespace
}  // namespace WalletClientTest
