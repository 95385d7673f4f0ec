/*
 * Runs a wallet client on a live engine and checks that the values noted as credentials stay out
 * of its log. The client's requests go through a recording proxy to the emulator, while the pages
 * a simulated user opens are fetched from the emulator directly and stay out of that record. Noted
 * credentials collect in one list for the whole process, which both the per-test and the
 * suite-wide log checks search. StartWallet has to run before the page helpers, and the runtime
 * has to go before the proxy and the emulator it talks to.
 */
#include "client_fixture.h"

#include <httplib.h>
#include <strings.h>

#include <algorithm>

#include "platform/webview.h"
#include "runtime/webview/html_page.h"
#include "wallet/uri_parser.h"
#include "wallet/zinnets_init.h"
#include "wallet/zinnets_session.h"
#include "wallet/zinnets_web_view.h"

namespace WalletClientTest {

namespace {

// A function-local static is built on first use, so static initialization order does not matter.
// Values stay in it from test to test, which the suite-wide check relies on.
std::vector<std::string>& Credentials() {
    static std::vector<std::string> values;
    return values;
}

// The whole suite's log, checked once every test has run: no line may show a credential.
class SuiteLogCheck : public ::testing::Environment {
public:
    void SetUp() override { capture_ = std::make_unique<Engine::LogCapture>(); }
    void TearDown() override {
        const std::vector<std::string> leaks = LinesWithCredentials(capture_->Lines());
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // reached on an empty list.
        EXPECT_TRUE(leaks.empty()) << "credentials in the wallet suite's log, first: " << leaks.front();
        capture_.reset();
    }

private:
    std::unique_ptr<Engine::LogCapture> capture_;
};

// Initializing this variable registers the environment before main runs the tests. GoogleTest
// takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const suiteLogCheck =
    ::testing::AddGlobalTestEnvironment(new SuiteLogCheck);

// These hooks are static and outlive a runtime, so handlers left by one client would otherwise
// still be set for the next.
void ResetStatics() {
    ZinnetsSDK::ZinnetsWebView::OnDeepLink = nullptr;
    ZinnetsSDK::ZinnetsWebView::OnDeepLinkWebGL = nullptr;
    ZinnetsSDK::ZinnetsWebView::OnCancelled.Clear();
    ZinnetsSDK::Zinnets::OnAuthorizationStart.Clear();
    Engine::Web::TakeLaunchUrl();
}

}  // namespace

void NoteCredential(const std::string& value) {
    // An empty string is found in every line, so noting one would make each check fail.
    if (value.empty()) return;
    auto& all = Credentials();
    if (std::find(all.begin(), all.end(), value) == all.end()) all.push_back(value);
}

const std::vector<std::string>& NotedCredentials() {
    return Credentials();
}

// Matches against the credentials noted by the time of the call, so a line logged before its
// credential was noted is still caught. A line holding two credentials is returned twice.
std::vector<std::string> LinesWithCredentials(const std::vector<Engine::LogCapture::Line>& lines) {
    std::vector<std::string> found;
    for (const auto& line : lines)
        for (const std::string& credential : Credentials())
            if (line.text.find(credential) != std::string::npos) found.push_back(line.text);
    return found;
}

ZinnetsSDK::ZinnetsConfig ConfigFor(const std::string& baseUrl) {
    ZinnetsSDK::ZinnetsConfig config;
    config.APP_ID = kAppId;
    config.APP_KEY = kAppKey;
    config.SERVER_API_TOKEN = kServerToken;
    config.ETHEREUM_ADDRESS = kGameAccount;
    for (auto& addresses : config.addresses) addresses = {baseUrl, baseUrl + "/v1"};
    return config;
}

ClientTest::ClientTest() {
    ResetStatics();
    NoteCredential(kAppKey);
    NoteCredential(kServerToken);
    // Returning true reports the address as opened. The lambda holds this, so the destructor has
    // to replace it.
    Engine::Web::SetBrowserOpener([this](const std::string& url) {
        browserOpened.push_back(url);
        return true;
    });
}

ClientTest::~ClientTest() {
    Engine::Web::SetBrowserOpener({});
    ResetStatics();
}

void ClientTest::TearDown() {
    // Tokens received during the test become known here, so this must come before the log is
    // searched and while the runtime still exists.
    if (runtime_) NoteSessionCredentials();
    const std::vector<std::string> leaks = LinesWithCredentials(log.Lines());
    EXPECT_TRUE(leaks.empty()) << "a credential reached the log: " << leaks.front();
    // The engine (and its HTTP client) goes before the servers the test fixture owns.
    runtime_.reset();
}

void ClientTest::NoteSessionCredentials() {
    const ZinnetsSDK::ZinnetsSession stored;
    NoteCredential(stored.RefreshToken());
    NoteCredential(stored.GuestToken());
    NoteCredential(stored.GuestFirebaseToken());
    // A test that made no client has no Instance to ask.
    if (ZinnetsSDK::Zinnets::Instance && ZinnetsSDK::Zinnets::Instance->session)
        NoteCredential(ZinnetsSDK::Zinnets::Instance->session->accessToken);
}

ZinnetsSDK::Zinnets& ClientTest::MakeClient(const ZinnetsSDK::ZinnetsConfig& config) {
    // Kept so that RestartProcess can build the next client with the same settings.
    config_ = config;
    Engine::CreateObject("ZinnetsInit")->AddComponent<ZinnetsSDK::ZinnetsInit>(config);
    return *ZinnetsSDK::Zinnets::Instance;
}

void ClientTest::RestartProcess(std::optional<Engine::Http::Settings> http) {
    // The access token is read from the live client, so it must be noted before that client is
    // destroyed.
    NoteSessionCredentials();
    // The settings stay in force for later restarts that pass none.
    if (http) http_ = *http;
    runtime_.reset();
    ResetStatics();
    Engine::RuntimeConfig config = Config();
    config.http = http_;
    runtime_ = std::make_unique<Engine::Runtime>(config);
    MakeClient(config_);
}

// The condition is tested after a step, so at least one frame runs even if it already holds.
// Running out of frames returns false without failing the test, so callers assert the result.
bool ClientTest::StepUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        runtime().HttpClient().Wait(5);
        runtime().Step();
        if (done()) return true;
    }
    return false;
}

void ClientTest::StepFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        runtime().HttpClient().Wait(5);
        runtime().Step();
    }
}

void ClientTest::StoreRefreshToken(const std::string& token) {
    NoteCredential(token);
    ZinnetsSDK::ZinnetsSession().SetRefreshToken(token);
}

void ClientTest::StoreGuest(const std::string& token, const std::string& firebaseToken) {
    NoteCredential(token);
    NoteCredential(firebaseToken);
    ZinnetsSDK::ZinnetsSession session;
    session.SetGuestToken(token);
    session.SetGuestFirebaseToken(firebaseToken);
}

// Filled in here rather than in StartWallet, so a test can still change them through Settings()
// before the service starts.
EmulatorTest::EmulatorTest() {
    settings_.dataFolder = walletData_.Path() / "wallet";
    settings_.clientId = kAppId;
    settings_.clientSecret = kAppKey;
    settings_.serverApiToken = kServerToken;
    settings_.gameAccountAddress = kGameAccount;
    settings_.gameAccountStartingBalance = 100'000;
    settings_.packageIdentifier = "com.calvora.trundlo";
}

EmulatorTest::~EmulatorTest() {
    // Members of this class are destroyed before those of its bases, so without this the proxy
    // would go while the runtime still used it. After TearDown it does nothing.
    runtime_.reset();
    if (wallet_) wallet_->Stop();
}

void EmulatorTest::StartWallet() {
    wallet_ = std::make_unique<Calvora::Services::WalletEmulator>(settings_);
    ASSERT_TRUE(wallet_->Start()) << wallet_->LastError();
    proxy_.On("*", "*", [port = wallet_->Port()](const TestSupport::ReceivedRequest& request) {
        httplib::Client wallet("127.0.0.1", port);
        httplib::Headers headers;
        std::string contentType = "application/json";
        for (const auto& [name, value] : request.headers) {
            if (strcasecmp(name.c_str(), "Content-Type") == 0) contentType = value;
            // Host and Content-Length describe the incoming connection; httplib writes its own for
            // the forwarded request.
            if (strcasecmp(name.c_str(), "Host") != 0 && strcasecmp(name.c_str(), "Content-Length") != 0)
                headers.emplace(name, value);
        }
        const std::string target = request.path + (request.query.empty() ? "" : "?" + request.query);
        const httplib::Result reply = request.method == "POST"
                                          ? wallet.Post(target, headers, request.body, contentType)
                                          : wallet.Get(target, headers);
        // A failed connection becomes an ordinary HTTP reply, so the client sees status 502.
        if (!reply) return TestSupport::Reply{502, "proxy: no reply from the wallet", "text/plain", {}};
        TestSupport::Reply forwarded{reply->status, reply->body, reply->get_header_value("Content-Type"), {}};
        if (reply->has_header("Location"))
            forwarded.headers.emplace_back("Location", reply->get_header_value("Location"));
        return forwarded;
    });
    MakeClient(ConfigFor(proxy_.BaseUrl()));
}

std::vector<std::string> EmulatorTest::Sent() const {
    std::vector<std::string> sent;
    for (const auto& request : proxy_.Requests()) sent.push_back(request.method + " " + request.path);
    return sent;
}

std::string EmulatorTest::FetchPage(const std::string& url, int* status, std::string* location,
                                    const std::string* formBody) {
    const std::string base = wallet_->BaseUrl();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(url.rfind(base, 0), 0u) << url;
    httplib::Client client("127.0.0.1", wallet_->Port());
    // A sign-in computes a slow password hash; under the sanitizers on a loaded machine that takes
    // longer than the client's default wait of 5 s.
    client.set_read_timeout(120, 0);
    const httplib::Result reply =
        formBody ? client.Post(url.substr(base.size()), *formBody, "application/x-www-form-urlencoded")
                 : client.Get(url.substr(base.size()));
    // Status 0 means no reply came. httplib does not follow redirects by default, so a 3xx and its
    // Location reach the caller.
    if (status) *status = reply ? reply->status : 0;
    if (location) *location = reply ? reply->get_header_value("Location") : "";
    return reply ? reply->body : "";
}

// Swaps the proxy's base for the service's and keeps the path and query; other addresses pass
// unchanged.
std::string EmulatorTest::ToWallet(const std::string& url) const {
    const std::string proxied = proxy_.BaseUrl();
    return url.rfind(proxied, 0) == 0 ? wallet_->BaseUrl() + url.substr(proxied.size()) : url;
}

std::string EmulatorTest::PlayPage(const std::string& linkText) {
    // Without this check, Count() - 1 would wrap around to a huge index.
    if (views->Count() == 0) {
        ADD_FAILURE() << "no page is open";
        return "";
    }
    return PlayPage(views->Count() - 1, linkText);
}

std::string EmulatorTest::PlayPage(std::size_t view, const std::string& linkText) {
    if (view >= views->Count() || views->At(view).loads.empty()) {
        ADD_FAILURE() << "no page is open in view " << view;
        return "";
    }
    // The user's browsing is not the client's traffic: pages are fetched from the service itself.
    const std::string pageUrl = ToWallet(views->At(view).loads.back());
    Engine::Web::PageModel page = Engine::Web::ParseHtmlPage(FetchPage(pageUrl), pageUrl);
    int status = 0;
    std::string location;
    std::string next;
    auto link = std::find_if(page.links.begin(), page.links.end(),
                             [&](const Engine::Web::PageLink& l) { return l.text == linkText; });
    if (link != page.links.end()) {
        next = link->url;
    } else {
        // A form's button: the user types the e-mail and password first.
        for (Engine::Web::PageForm& form : page.forms) {
            auto button = std::find_if(form.buttons.begin(), form.buttons.end(),
                                       [&](const Engine::Web::FormButton& b) { return b.text == linkText; });
            if (button == form.buttons.end()) continue;
            for (Engine::Web::FormField& field : form.fields) {
                if (field.Secret()) field.value = pagePassword;
                if (field.name == "email" && !pageEmail.empty()) field.value = pageEmail;
            }
            const Engine::Web::FormSubmission sent = Engine::Web::SubmitForm(form, &*button);
            views->StartLoading(view, sent.url);
            FetchPage(sent.url, &status, &location, sent.method == "POST" ? &sent.body : nullptr);
            // No redirect means the sign-in or choice did not go through, or no reply came (status
            // 0). That is an answer a test may expect, so it is not a failure here.
            if (status < 300 || status >= 400) return "";
            next = Engine::Web::ResolveUrl(sent.url, location);
            break;
        }
        if (next.empty()) {
            ADD_FAILURE() << "no link or button \"" << linkText << "\" on " << page.title;
            return "";
        }
    }
    // A link that redirects once to a deep link takes two rounds: round 0 fetches it and resolves
    // Location, round 1 returns the deep link.
    for (int hop = 0; hop < 10; ++hop) {
        views->StartLoading(view, next);
        if (ZinnetsSDK::URIParser::IsDeepLink(next)) {
            const auto params = ZinnetsSDK::URIParser::ParseURI(next);
            // The view has already been given this address, but the logs are searched later, so
            // noting the code now is early enough.
            if (auto code = params.find("code"); code != params.end()) NoteCredential(code->second);
            return next;
        }
        FetchPage(next, &status, &location);
        if (status < 300 || status >= 400) return "";
        next = Engine::Web::ResolveUrl(next, location);
    }
    ADD_FAILURE() << "too many redirects";
    return "";
}

}  // namespace WalletClientTest
