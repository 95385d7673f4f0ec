// Authorization with the wallet's pages, the token endpoint, deep links and Deauthorize.
#include "platform/json.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/webview.h"
#include "wallet/error.h"
#include "wallet/masking.h"
#include "wallet/uri_parser.h"
#include "wallet/zinnets.h"
#include "wallet/zinnets_editor.h"
#include "wallet/zinnets_init.h"
#include "wallet/zinnets_internal.h"
#include "wallet/zinnets_web_view.h"

namespace ZinnetsSDK {

namespace {

// Reads a token reply and registers its credentials before the reply is logged. Fails when it is
// not a JSON object or lacks one of the keys.
Engine::Result<Engine::Json::StringMap> ReadTokenReply(const std::string& body,
                                                       std::initializer_list<const char*> required) {
    Engine::Result<Engine::Json::StringMap> reply = Engine::Json::ParseStringMap(body);
    // Not logged: a reply that does not read cannot be masked reliably.
    if (!reply) return Engine::Fail(MalformedReply(reply.error()));
    // Each credential present is registered, whether required or not, because the next step logs
    // the whole body and the log can only mask values it already knows.
    for (const char* key : {"access_token", "refresh_token", "firebase_token"})
        if (auto it = reply->find(key); it != reply->end()) Engine::Logging::AddSecret(it->second);
    Detail::LogReply(body);
    for (const char* key : required) {
        // An empty value counts as missing. For {"access_token":""} the failure reads: Malformed
        // reply: no "access_token". Callers may therefore use at() on the required keys without a
        // further check.
        auto it = reply->find(key);
        if (it == reply->end() || it->second.empty())
            return Engine::Fail(MalformedReply(std::string("no \"") + key + "\""));
    }
    return reply;
}

}  // namespace

void Zinnets::Authorize(OnAuthorizationSuccessDelegate OnSuccessDelegate,
                        OnAuthorizationFailedDelegate OnFailedDelegate, bool forceExternalBrowser) {
    // The development host is never Windows here, so the in-app view is always available and
    // forceExternalBrowser alone decides manual entry.
    const bool manualEntry = forceExternalBrowser;
    // A fresh session replaces the old one on each call. It can already be authorized from stored
    // state, in which case the success callback runs inside this call and no page opens.
    session = std::make_shared<ZinnetsSession>();
    OnAuthorizationSuccess = std::move(OnSuccessDelegate);
    OnAuthorizationFailed = std::move(OnFailedDelegate);
    if (IsAuthorized()) {
        // The callback is copied to a local before it runs. It may itself call Authorize or
        // Deauthorize, which replace the member, and a std::function must not be destroyed while
        // it is running.
        if (auto callback = OnAuthorizationSuccess) callback();
        return;
    }
    // Raised only past the check above, so listeners hear nothing when the stored session is
    // enough.
    OnAuthorizationStart.Raise();
    if (manualEntry && Engine::Application::IsEditor()) {
        CreateCodeEntryPanel();
        AuthorizeEditor();
    } else {
        AuthorizeExternal(false);
    }
}

void Zinnets::AuthorizeExternal(bool forceExternalBrowser) {
    Engine::Debug::Log("OAuth authorization");
    // Only starts the flow. The wallet page later redirects to URL_SCHEME() with a "code"
    // parameter, which travels through DeepLink, ProcessDeepLink and AuthorizationCodeReceived to
    // GetRefreshToken, where the callbacks run.
    const std::string url = ZINNETS_URL() +
                            "/oauth/authorize?response_type=code&client_id=" + Detail::AppId() +
                            "&redirect_uri=" + URL_SCHEME() + "&inline=true";
    Engine::Debug::Log(url);
    if (forceExternalBrowser) {
        Engine::Web::OpenInSystemBrowser(url);
        return;
    }
    OpenWalletPage(url);
}

void Zinnets::AuthorizeEditor() {
    Engine::Web::OpenInSystemBrowser(ZINNETS_URL() + "/access-token?app_id=" + Detail::AppId() +
                                     "&app_key=" + Detail::AppKey());
}

void Zinnets::CreateCodeEntryPanel() {
    Engine::Instantiate(ZinnetsEditor::Resource());
}

ZinnetsWebView* Zinnets::OpenWalletPage(const std::string& url) {
    ZinnetsWebView* page = ZinnetsWebView::OpenURL(url);
    // The two handlers are static members of the view and can outlive this client, so they hold a
    // Ref and test it on each link; a link that arrives after the client is gone is dropped.
    // Opening another page replaces both handlers.
    const Engine::Ref<Zinnets> client(this);
    ZinnetsWebView::OnDeepLink = [client](const std::string& link, bool isExternalBrowser) {
        if (Zinnets* z = client.Get()) z->DeepLink(link, isExternalBrowser);
    };
    ZinnetsWebView::OnDeepLinkWebGL = [client](const std::map<std::string, std::string>& params) {
        if (Zinnets* z = client.Get()) z->DeepLinkWebGL(params);
    };
    return page;
}

// Forgets the user, the session, the callbacks and the pending transfers, without calling any of
// them. Routines already waiting for a reply are not stopped here, so code that resumes after a
// wait has to test session or currentUser again before using it. Listeners of OnAuthorizationStart
// must subscribe anew.
void Zinnets::Deauthorize() {
    ZinnetsSession::Invalidate();
    currentUser = nullptr;
    session = nullptr;
    OnAuthorizationStart.Clear();
    OnAuthorizationSuccess = nullptr;
    OnAuthorizationFailed = nullptr;
    currentTransferAPIRequests = {};
    transfersInBrowser = {};
    Engine::Debug::Log("Zinnets user deauthorized");
}

void Zinnets::DeepLink(const std::string& url, bool isExternalBrowser) {
    // Must come before the log line below, since the link can carry an authorization code.
    RegisterUrlSecrets(url);
    Engine::Debug::Log("Deep link url: " + url);
    if (url.empty()) return;
    std::string address = url;
    // For the system browser the passed url only signals that a link came in; the address that is
    // parsed is the launch URL taken here. It is a different string, so its secrets are registered
    // as well.
    if (isExternalBrowser) {
        address = Engine::Web::TakeLaunchUrl();
        RegisterUrlSecrets(address);
    }
    ProcessDeepLink(false, URIParser::ParseURI(address));
}

void Zinnets::DeepLinkWebGL(const std::map<std::string, std::string>& urlParams) {
    ProcessDeepLink(false, urlParams);
}

// Routes a link by its parameters, first match wins: "code" goes to authorization, "requestId" to
// the transfer result, and "cancel" with the exact value "true" to a cancelled transfer. A link
// with both code and requestId is handled as an authorization only. Other links are logged and
// ignored.
void Zinnets::ProcessDeepLink(bool /*isExternalBrowser*/,
                              const std::map<std::string, std::string>& urlParams) {
    // Links from DeepLinkWebGL arrive as a map and have not passed RegisterUrlSecrets, so the code
    // is registered here before the parameters are logged.
    if (auto code = urlParams.find("code"); code != urlParams.end()) Engine::Logging::AddSecret(code->second);
    Engine::Debug::Log("ProcessDeepLink " + Engine::Json::ToJson(urlParams));
    for (const auto& [key, value] : urlParams) Engine::Debug::Log(key + " : " + value);
    if (auto code = urlParams.find("code"); code != urlParams.end()) {
        AuthorizationCodeReceived(code->second);
        return;
    }
    if (urlParams.count("requestId") != 0) {
        TransferResultReceived(urlParams);
        return;
    }
    if (auto cancel = urlParams.find("cancel"); cancel != urlParams.end() && cancel->second == "true")
        TransferCancelled();
}

void Zinnets::AuthorizationCodeReceived(const std::string& code) {
    Engine::Logging::AddSecret(code);
    Engine::Debug::Log("Zinnets: Authorization code: " + code);
    // A code can arrive after Deauthorize (an old page); it then starts from the stored state.
    if (!session) session = std::make_shared<ZinnetsSession>();
    // A code belongs to a registered user, so the guest state has to end first; GetAccessToken
    // would otherwise take the session for a guest's and skip the refresh.
    if (session->IsGuestSession()) session->InvalidateGuestSession();
    StartCoroutine(GetRefreshToken(code));
}

// Trades the one-time code for both tokens. The code is taken by value because the routine goes on
// after the caller's string, here an entry of the link's parameter map, may be gone.
Engine::Routine Zinnets::GetRefreshToken(std::string code) {
    Engine::Debug::Log("Get refresh token");
    Engine::Logging::AddSecret(code);
    Engine::Json::Value body = Engine::Json::Value::Object();
    body.Set("grant_type", "authorization_code").Set("code", code);
    body.Set("client_id", Detail::AppId()).Set("client_secret", Detail::AppKey());
    const std::string text = body.Dump();
    Engine::Debug::Log(text);
    const std::string url = API_URL() + "/oauth/token";
    Engine::Http::ExchangePtr exchange = Post(url, AuthorizationHeader(), text);
    Engine::Debug::Log(url);
    Engine::Routine awaited = Detail::WhenDone(exchange);
    co_await std::move(awaited);

    // Two kinds of failure share this variable: the request's own error, and a reply that lacks a
    // token. Both end at the log line and the single failure callback at the bottom, while the
    // success and dropped paths return before it.
    std::string failure = exchange->Error();
    if (failure.empty()) {
        Engine::Result<Engine::Json::StringMap> reply =
            ReadTokenReply(exchange->Body(), {"refresh_token", "access_token"});
        if (reply) {
            if (!session) {
                // Deauthorized while the exchange ran: the user asked to be logged out.
                Engine::Debug::LogWarning("Zinnets: token reply after deauthorization dropped");
                co_return;
            }
            // Both tokens are stored before the callback runs, so the callback can start wallet
            // calls at once.
            session->SetRefreshToken(reply->at("refresh_token"));
            session->SetAccessToken(reply->at("access_token"));
            if (auto callback = OnAuthorizationSuccess) callback();
            co_return;
        }
        failure = reply.error();
    }
    Engine::Debug::LogError(failure);
    if (auto callback = OnAuthorizationFailed) callback(failure);
}

// Starts from a refresh token alone: stores it, then lets GetAccessToken fetch the access token
// that the calls need. The two lambdas read the authorization callbacks when the answer comes, so
// after a Deauthorize in between they find none and stay silent.
void Zinnets::RefreshTokenReceived(const std::string& token) {
    Engine::Logging::AddSecret(token);
    Engine::Debug::Log("Zinnets: Refresh token: " + token);
    if (!session) session = std::make_shared<ZinnetsSession>();
    session->SetRefreshToken(token);
    StartCoroutine(GetAccessToken(
        [this] {
            if (auto callback = OnAuthorizationSuccess) callback();
        },
        [this](const std::string& error) {
            if (auto callback = OnAuthorizationFailed) callback(error);
        }));
}

// Fetches a new access token with the stored refresh token. Fetch uses it between a failed first
// attempt and its repeat. Either callback may be empty, so each is tested before it is called.
Engine::Routine Zinnets::GetAccessToken(std::function<void()> OnSuccess,
                                        std::function<void(const std::string& error)> OnFailed) {
    Engine::Debug::Log("Get Access token");
    if (!session) {
        Engine::Debug::LogError(NOT_AUTHORIZED_ERROR);
        if (OnFailed) OnFailed(NOT_AUTHORIZED_ERROR);
        co_return;
    }
    if (session->IsGuestSession()) {
        // A guest has no token to renew here, so this counts as success without a request. A
        // failed guest call is therefore simply repeated by Fetch.
        if (OnSuccess) OnSuccess();
        co_return;
    }
    if (!session->DoesHaveRefreshToken()) {
        Engine::Debug::LogError("Missing refresh token");
        if (OnFailed) OnFailed("Missing refresh token");
        co_return;
    }
    Engine::Json::Value body = Engine::Json::Value::Object();
    body.Set("grant_type", "refresh_token").Set("refresh_token", session->RefreshToken());
    body.Set("client_id", Detail::AppId()).Set("client_secret", Detail::AppKey());
    const std::string text = body.Dump();
    Engine::Debug::Log(text);
    const std::string url = API_URL() + "/oauth/token";
    Engine::Http::ExchangePtr exchange = Post(url, AuthorizationHeader(), text);
    Engine::Debug::Log(url);
    Engine::Routine awaited = Detail::WhenDone(exchange);
    co_await std::move(awaited);

    std::string failure = exchange->Error();
    if (failure.empty()) {
        // Only the access token is required of this reply; the stored refresh token stays in use.
        Engine::Result<Engine::Json::StringMap> reply = ReadTokenReply(exchange->Body(), {"access_token"});
        // The session is tested again because Deauthorize may have cleared it during the wait. A
        // reply that reads well then still fails, with the not-authorized text.
        if (reply && session) {
            session->SetAccessToken(reply->at("access_token"));
            if (OnSuccess) OnSuccess();
            co_return;
        }
        // Read, but deauthorized while the refresh ran.
        failure = reply ? std::string(NOT_AUTHORIZED_ERROR) : reply.error();
        Engine::Debug::LogError(failure);
        if (OnFailed) OnFailed(failure);
        co_return;
    }
    // Reached only when the request itself failed. After a timeout or a lost connection the
    // refresh token is kept, so a later call can try again.
    Engine::Debug::LogError(failure);
    // A refused refresh token is dead: forget it, so the user is no longer authorized.
    if (failure == Error::UNAUTHORIZED_ERROR && session) session->SetRefreshToken("");
    if (OnFailed) OnFailed(failure);
}

}  // namespace ZinnetsSDK
