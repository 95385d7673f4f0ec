// Registered users: the authorization page, the deep link, the code exchange, stored tokens,
// refreshes, the code-entry panel of development runs, deep-link dispatch and Deauthorize.
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "platform/webview.h"
#include "runtime/webview/html_page.h"
#include "wallet/constants.h"
#include "wallet/zinnets_editor.h"
#include "wallet/zinnets_web_view.h"

namespace WalletClientTest {
namespace {

using ZinnetsSDK::Zinnets;
using ZinnetsSDK::ZinnetsSession;

// Each test starts with a wallet service running. ASSERT_NO_FATAL_FAILURE is needed in SetUp
// because a fatal assertion inside a helper returns only from that helper, not from its caller.
class WalletAuthorizationTest : public EmulatorTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartWallet()); }

    // Logs in as the local player through the page; returns after the success callback.
    void LoginThroughThePage() {
        // The answers object is local, yet the callbacks made from it run during later frames. The
        // helper therefore waits for an answer before it returns. Callers wrap it in
        // ASSERT_NO_FATAL_FAILURE so that a failed login ends the test.
        Answers answers;
        Client().Authorize(answers.Success(), answers.Failure(), false);
        ASSERT_EQ(answers.Count(), 0u);
        ASSERT_FALSE(PlayPage("Approve").empty());
        ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
        ASSERT_EQ(answers.successes, 1) << (answers.failures.empty() ? "" : answers.failures[0]);
    }
};

// Follows one login from start to finish: the start event, the page address, the deep link, the
// code exchange, the stored tokens and finally a call that uses them.
TEST_F(WalletAuthorizationTest, RegisteredLoginThroughThePage) {
    int started = 0;
    Engine::Subscriptions listening;
    listening += Zinnets::OnAuthorizationStart.Subscribe([&] { ++started; });
    Answers answers;
    Client().Authorize(answers.Success(), answers.Failure(), false);
    // The start event fires inside Authorize, before any frame is stepped.
    EXPECT_EQ(started, 1);
    ASSERT_EQ(views->Count(), 1u);
    // The whole address is compared as text, so the order of the parameters matters, and the
    // redirect address must appear unescaped.
    EXPECT_EQ(views->At(0).loads.at(0), BaseUrl() +
                                            "/oauth/authorize?response_type=code&client_id=trundlo-test-app"
                                            "&redirect_uri=com.calvora.trundlo://&inline=true");
    const std::string deepLink = PlayPage("Approve");
    ASSERT_EQ(deepLink.rfind("com.calvora.trundlo://?code=", 0), 0u) << deepLink;
    // The view is already hidden when the deep link has been handled, before the code exchange has
    // been answered.
    EXPECT_FALSE(views->At(0).showing);
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(answers.successes, 1);

    // A newly constructed session sees only what was stored, so this proves that the refresh token
    // was persisted and not just held by the client's own session.
    const ZinnetsSession stored;
    EXPECT_TRUE(stored.DoesHaveRefreshToken());
    EXPECT_TRUE(Client().session->DoesHaveAccessToken());
    EXPECT_TRUE(Client().IsAuthorized());
    EXPECT_EQ(Sent(), std::vector<std::string>{"POST /v1/oauth/token"});
    const auto exchange = SentRequests().at(0);
    EXPECT_EQ(exchange.Header("Content-Type"), "application/json;charset=UTF-8");
    // The exchange identifies the game through the client id and secret in its body, so it must
    // carry no Authorization header.
    EXPECT_FALSE(exchange.HasHeader("Authorization"));
    // Only the start of the body is compared, because the code differs between runs. The find
    // below checks the client fields without depending on the code's length.
    EXPECT_EQ(exchange.body.rfind(R"({"grant_type":"authorization_code","code":")", 0), 0u) << exchange.body;
    EXPECT_NE(exchange.body.find(R"("client_id":"trundlo-test-app","client_secret":")"), std::string::npos);
    // The log must show that a code arrived without revealing it.
    EXPECT_TRUE(log.Contains("Zinnets: Authorization code: ***"));

    Answers user;
    Client().GetUserDetails(user.Success(), user.Failure());
    ASSERT_TRUE(StepUntil([&] { return user.Count() > 0; }));
    ASSERT_EQ(user.successes, 1);
    EXPECT_EQ(Client().CurrentUser()->displayName, "player");
}

// A restart keeps the refresh token but loses the access token. The client still counts as
// authorized, so the first call goes out with an empty token, is refused, triggers a refresh and
// is then repeated.
TEST_F(WalletAuthorizationTest, ALaterProcessIsAuthorizedAtOnceAndRefreshesOnTheFirstRefusal) {
    ASSERT_NO_FATAL_FAILURE(LoginThroughThePage());
    RestartProcess();
    // Drops the requests made by the login, so that the list compared below starts with the
    // restarted client.
    ClearRequests();
    Answers answers;
    Client().Authorize(answers.Success(), answers.Failure(), false);
    // No frame has been stepped yet, so the success callback must have run inside Authorize
    // itself.
    EXPECT_EQ(answers.successes, 1) << "success before Authorize returns";
    EXPECT_EQ(Client().session->AccessToken(), "");
    // The count is still the one view opened by the login before the restart.
    EXPECT_EQ(views->Count(), 1u) << "no page this time";

    Answers user;
    Client().GetUserDetails(user.Success(), user.Failure());
    ASSERT_TRUE(StepUntil([&] { return user.Count() > 0; }));
    EXPECT_EQ(user.successes, 1);
    // The second GET is the same call repeated with the refreshed token; the caller sees one
    // success and nothing of the refusal.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"GET /v1/me", "POST /v1/oauth/token", "GET /v1/me"}));
    EXPECT_EQ(SentRequests().at(0).Header("Authorization"), "Bearer") << "an empty access token at first";
}

// Neither ending yields a code, so there is nothing to exchange: no callback runs, no request is
// sent and the client stays unauthorized.
TEST_F(WalletAuthorizationTest, ADeclinedOrClosedPageAnswersNothing) {
    Answers answers;
    Client().Authorize(answers.Success(), answers.Failure(), false);
    EXPECT_EQ(PlayPage("Decline"), "com.calvora.trundlo://?error=access_denied");
    Client().Authorize(answers.Success(), answers.Failure(), false);
    // The second Authorize opened a second view, hence index 1.
    EXPECT_TRUE(views->UserCloses(1));
    // Extra frames give a late callback the chance to show up before the count is checked.
    StepFrames(10);
    EXPECT_EQ(answers.Count(), 0u);
    EXPECT_FALSE(Client().IsAuthorized());
    EXPECT_TRUE(Sent().empty());
}

// Any stored refresh token is enough for Authorize to succeed, even one the service does not know.
// The problem shows only at the first call, whose refresh is refused with a 401; that removes the
// stored token, so the next start has to log in again.
TEST_F(WalletAuthorizationTest, ARefusedRefreshForgetsTheRefreshToken) {
    StoreRefreshToken("refresh-tok-unknown-1");
    Answers authorized;
    Client().Authorize(authorized.Success(), authorized.Failure(), false);
    Answers user;
    Client().GetUserDetails(user.Success(), user.Failure());
    ASSERT_TRUE(StepUntil([&] { return user.Count() > 0; }));
    EXPECT_EQ(user.failures, std::vector<std::string>{"401 Unauthorized"});
    // A temporary session reads the stored state again, independently of the client's own session.
    EXPECT_FALSE(ZinnetsSession().DoesHaveRefreshToken());
    EXPECT_FALSE(Client().IsAuthorized());
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "401 Unauthorized"));
}

// Fills each kind of state first, namely tokens, a subscriber and a pending transfer, so that the
// checks after Deauthorize cannot pass merely because there was nothing to clear.
TEST_F(WalletAuthorizationTest, DeauthorizeForgetsEverything) {
    ASSERT_NO_FATAL_FAILURE(LoginThroughThePage());
    Engine::Subscriptions listening;
    // The callback does nothing; it exists so that the event has a subscriber to lose.
    listening += Zinnets::OnAuthorizationStart.Subscribe([] {});
    Client().currentTransferAPIRequests.push_back(
        std::make_shared<ZinnetsSDK::TransferAPIRequest>(1, nullptr, nullptr));
    Client().Deauthorize();
    for (const char* key : {ZinnetsSDK::Constants::REFRESH_TOKEN_KEY, ZinnetsSDK::Constants::GUEST_TOKEN_KEY,
                            ZinnetsSDK::Constants::GUEST_FIREBASE_TOKEN})
        EXPECT_FALSE(Engine::PlayerPrefs::HasKey(key)) << key;
    EXPECT_EQ(Client().session, nullptr);
    EXPECT_EQ(Client().CurrentUser(), nullptr);
    EXPECT_FALSE(Client().OnAuthorizationSuccess);
    EXPECT_TRUE(Client().currentTransferAPIRequests.empty());
    EXPECT_FALSE(Zinnets::OnAuthorizationStart.HasSubscribers());
    EXPECT_FALSE(ZinnetsSession().IsAuthorized());
    EXPECT_TRUE(log.Contains("Zinnets user deauthorized"));

    // Calls made now answer their failure callback, a frame later.
    Answers user;
    // The session is gone by now, so the call has to fail by itself. The zero count right after it
    // shows that the failure is not delivered inside the call.
    Client().GetUserDetails(user.Success(), user.Failure());
    EXPECT_EQ(user.Count(), 0u);
    ASSERT_TRUE(StepUntil([&] { return user.Count() > 0; }));
    EXPECT_EQ(user.failures, std::vector<std::string>{"Not authorized"});
}

// Feeds links in by hand and checks which parameter decides the outcome. Links passed with false
// are used as given, while true makes the client take the platform's launch address instead.
TEST_F(WalletAuthorizationTest, DeepLinksAreDispatchedByTheirParameters) {
    Answers answers;
    // Leaves callbacks waiting, so that the refused code below has somewhere to report its
    // failure.
    Client().Authorize(answers.Success(), answers.Failure(), false);
    // "code" wins over "requestId"; a code the wallet does not know is refused.
    Client().DeepLink("com.calvora.trundlo://?requestId=r1&code=made-up-code-77", false);
    NoteCredential("made-up-code-77");
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(answers.failures, std::vector<std::string>{"401 Unauthorized"});
    // The absence of this message proves that the requestId in the same link was not looked at.
    EXPECT_FALSE(log.Contains("Transfer id is invalid"));
    EXPECT_TRUE(log.Contains("code : ***"));

    ClearRequests();
    Answers transfer;
    // A pending transfer acts as the witness: none of the links below names it, so neither of its
    // callbacks may run.
    Client().currentTransferAPIRequests.push_back(
        std::make_shared<ZinnetsSDK::TransferAPIRequest>(1, transfer.Value(), transfer.Failure()));
    for (const char* link : {"com.calvora.trundlo://?cancel=True", "com.calvora.trundlo://?cancel=yes",
                             "com.calvora.trundlo://?error=access_denied", ""})
        Client().DeepLink(link, false);
    EXPECT_EQ(transfer.Count(), 0u);
    // An unknown id is logged as an error and leaves the pending transfer alone.
    Client().DeepLink("com.calvora.trundlo://?requestId=unknown-r", false);
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "Transfer id is invalid: unknown-r"));

    // From outside the game: the address the platform launched it with, read once. A cancel from
    // there belongs to no transfer shown in a web view (any program can open the game's scheme).
    Engine::Web::SetLaunchUrl("com.calvora.trundlo://?cancel=true");
    Client().DeepLink("com.calvora.trundlo://ignored", true);
    // The logged parameters come from the launch address, which shows that the link passed as the
    // argument was not used.
    EXPECT_TRUE(log.Contains("ProcessDeepLink {\"cancel\":\"true\"}"));
    EXPECT_EQ(transfer.Count(), 0u);
    // Handling the link consumed the launch address, so taking it again yields an empty string.
    EXPECT_EQ(Engine::Web::TakeLaunchUrl(), "");
    EXPECT_TRUE(Sent().empty());
}

// The last argument asks for the external browser, but without the editor setting the client keeps
// to the web view and creates no code-entry panel.
TEST_F(WalletAuthorizationTest, ForcingTheExternalBrowserOutsideDevelopmentRunsStillUsesTheView) {
    Answers answers;
    Client().Authorize(answers.Success(), answers.Failure(), true);
    EXPECT_EQ(views->Count(), 1u);
    EXPECT_TRUE(browserOpened.empty());
    EXPECT_EQ(Engine::FindObjectOfType<ZinnetsSDK::ZinnetsEditor>(), nullptr);
}

TEST_F(WalletAuthorizationTest, DevelopmentRunsTakeARefreshTokenFromTheCodeEntryPanel) {
    // The old runtime is destroyed before its replacement is built, so the two never exist
    // together. The client is then made again under the editor configuration.
    runtime_.reset();
    Engine::RuntimeConfig config = Config();
    config.editor = true;
    runtime_ = std::make_unique<Engine::Runtime>(config);
    MakeClient(ConfigFor(BaseUrl()));

    Answers answers;
    Client().Authorize(answers.Success(), answers.Failure(), true);
    auto* panel = Engine::FindObjectOfType<ZinnetsSDK::ZinnetsEditor>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->gameObject().Name(), "ZinnetsEditor(Clone)");
    ASSERT_EQ(browserOpened.size(), 1u);
    EXPECT_EQ(browserOpened[0], BaseUrl() + "/access-token?app_id=trundlo-test-app&app_key=" + kAppKey);
    EXPECT_EQ(views->Count(), 0u);

    // The developer reads the token off the page and pastes it, with a stray newline.
    const std::string page = FetchPage(Wallet().BaseUrl() + browserOpened[0].substr(BaseUrl().size()));
    // The 6 is the length of "<code>", so start points at the first character of the token.
    const std::size_t start = page.find("<code>") + 6;
    const std::string token = page.substr(start, page.find("</code>") - start);
    NoteCredential(token);
    panel->codeInput->text = token + "\n";
    panel->AuthorizeTapped();
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(answers.successes, 1);
    // The stored token equals the one without the newline, so the panel must have trimmed its
    // input.
    EXPECT_EQ(ZinnetsSession().RefreshToken(), token);
    EXPECT_TRUE(Client().session->DoesHaveAccessToken());
    // The panel removes itself once the login has succeeded.
    EXPECT_EQ(Engine::FindObjectOfType<ZinnetsSDK::ZinnetsEditor>(), nullptr);
    EXPECT_TRUE(log.Contains("Zinnets: Refresh token: ***"));
}

// As in the window: the panel opens with its field focused, takes the pasted token as typed text
// and Enter confirms it.
TEST_F(WalletAuthorizationTest, TheCodeEntryPanelTakesAPasteAndEnter) {
    runtime_.reset();
    Engine::RuntimeConfig config = Config();
    config.editor = true;
    runtime_ = std::make_unique<Engine::Runtime>(config);
    MakeClient(ConfigFor(BaseUrl()));
    Answers answers;
    Client().Authorize(answers.Success(), answers.Failure(), true);
    auto* panel = Engine::FindObjectOfType<ZinnetsSDK::ZinnetsEditor>();
    ASSERT_NE(panel, nullptr);
    // The field is checked for focus only after a frame has run.
    StepFrames(1);
    EXPECT_TRUE(panel->codeInput->IsFocused());
    ASSERT_EQ(browserOpened.size(), 1u);
    const std::string page = FetchPage(Wallet().BaseUrl() + browserOpened[0].substr(BaseUrl().size()));
    const std::size_t start = page.find("<code>") + 6;
    const std::string token = page.substr(start, page.find("</code>") - start);
    NoteCredential(token);
    // Typed text goes to the focused field, so this works only because of the focus checked above.
    // The newline imitates a sloppy paste, and the separate Enter key is what the panel has to
    // take as confirmation.
    Engine::UI::InjectText(token + "\n");
    Engine::UI::InjectKey(Engine::UI::Key::Enter);
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(answers.successes, 1);
    EXPECT_EQ(ZinnetsSession().RefreshToken(), token);
    EXPECT_EQ(Engine::FindObjectOfType<ZinnetsSDK::ZinnetsEditor>(), nullptr);
}

}  // namespace
}  // namespace WalletClientTest
