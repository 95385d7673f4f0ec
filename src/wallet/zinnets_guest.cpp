// Guest accounts: creation with the game's server token, and the upgrade to a registered user.
#include "platform/json.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "platform/webview.h"
#include "wallet/zinnets.h"
#include "wallet/zinnets_internal.h"
#include "wallet/zinnets_web_view.h"

namespace ZinnetsSDK {

// Starts from a fresh session object, then picks one of four ways out. A stored refresh token
// means a registered user, and the call ends with a log entry and neither delegate stored or
// called. An authorized guest succeeds at once, without a request. Tokens kept aside lead to
// RefuseNewGuest; otherwise CreateNewGuestUser asks the server.
void Zinnets::AuthorizeGuest(OnAuthorizationSuccessDelegate OnSuccessDelegate,
                             OnAuthorizationFailedDelegate OnFailedDelegate) {
    session = std::make_shared<ZinnetsSession>();
    if (session->DoesHaveRefreshToken()) {
        Engine::Debug::LogError(
            "Authorization error. Registered user session exist. Use Authorize User call instead, or "
            "Deauthorize "
            "Zinnets user first");
        return;
    }
    // Stored before the branches below because both coroutines read these members when they
    // finish.
    OnAuthorizationSuccess = std::move(OnSuccessDelegate);
    OnAuthorizationFailed = std::move(OnFailedDelegate);
    if (IsAuthorized()) {
        // Calling a local copy keeps the function alive even if the callback starts another
        // authorization and replaces the member.
        if (auto callback = OnAuthorizationSuccess) callback();
        return;
    }
    // A guest made now would take the place of the one whose tokens wait for their key.
    if (Engine::PlayerPrefs::HasValuesKeptAside()) {
        StartCoroutine(RefuseNewGuest());
        return;
    }
    OnAuthorizationStart.Raise();
    StartCoroutine(CreateNewGuestUser());
}

Engine::Routine Zinnets::RefuseNewGuest() {
    Engine::Debug::LogError(std::string("Create new guest account refused: ") + GUEST_KEPT_ASIDE_ERROR);
    // Moves the failure callback to a later frame, after the refusal has been logged.
    co_await Engine::NextFrame{};
    if (auto callback = OnAuthorizationFailed) callback(GUEST_KEPT_ASIDE_ERROR);
}

Engine::Routine Zinnets::CreateNewGuestUser() {
    Engine::Debug::Log("Create new guest account");
    Engine::Http::Headers headers = AuthorizationHeader();
    // Creating a guest is authorized by the game's server token, so it takes the place of any
    // value already under this header.
    headers["Authorization"] = "Bearer " + Detail::ServerToken();
    const std::string url = API_URL() + "/new-guest";
    Engine::Http::ExchangePtr exchange = Post(url, std::move(headers), Engine::Json::Value::Object().Dump());
    Engine::Debug::Log(url);
    Engine::Routine awaited = Detail::WhenDone(exchange);
    co_await std::move(awaited);

    // An empty string means no failure so far. Each check below may fill it, and every failing
    // path then meets at the single report at the end.
    std::string failure = exchange->Error();
    if (failure.empty()) {
        Engine::Result<Engine::Json::StringMap> reply = Engine::Json::ParseStringMap(exchange->Body());
        if (reply) {
            // The tokens must be registered as secrets before LogReply handles the body that
            // contains them.
            for (const char* key : {"access_token", "firebase_token"})
                if (auto it = reply->find(key); it != reply->end()) Engine::Logging::AddSecret(it->second);
            Detail::LogReply(exchange->Body());
            const auto token = reply->find("access_token");
            const auto firebase = reply->find("firebase_token");
            // Both tokens are checked before either is stored, so a reply with only one leaves the
            // session untouched. An empty token counts as missing.
            if (token == reply->end() || token->second.empty())
                failure = MalformedReply("no \"access_token\"");
            else if (firebase == reply->end() || firebase->second.empty())
                failure = MalformedReply("no \"firebase_token\"");
            else if (!session)
                failure = NOT_AUTHORIZED_ERROR;  // deauthorized meanwhile: keep nothing
            if (failure.empty()) {
                session->SetGuestToken(token->second);
                session->SetGuestFirebaseToken(firebase->second);
                if (auto callback = OnAuthorizationSuccess) callback();
                co_return;
            }
        } else {
            failure = MalformedReply(reply.error());
        }
    }
    Engine::Debug::LogError("Create new guest account failed: " + failure);
    if (auto callback = OnAuthorizationFailed) callback(failure);
}

// Opens the guest upgrade page with the guest's token in its address. The stored delegates replace
// those of any earlier authorization. With an external browser the call returns once the page is
// opened; otherwise the page is shown in a ZinnetsWebView, whose cancellation is reported as a
// failure.
void Zinnets::SignUp(OnAuthorizationSuccessDelegate OnSuccessDelegate,
                     OnAuthorizationFailedDelegate OnFailedDelegate, bool forceExternalBrowser) {
    const std::string url = ZINNETS_URL() + "/guest?token=" + ZinnetsSession().GuestToken() +
                            "&redirect_uri=" + URL_SCHEME() + "&inline=true" + "&" +
                            "response_type=code&client_id=" + Detail::AppId();
    OnAuthorizationSuccess = std::move(OnSuccessDelegate);
    OnAuthorizationFailed = std::move(OnFailedDelegate);
    if (forceExternalBrowser) {
        // In the editor the code-entry panel is created first, so the developer has somewhere to
        // paste the token.
        if (Engine::Application::IsEditor()) CreateCodeEntryPanel();
        Engine::Web::OpenInSystemBrowser(url);
        return;
    }
    ZinnetsWebView* page = OpenWalletPage(url);
    // The listener holds its own copy of the delegate, so a later call that replaces the member
    // does not change who hears of this cancellation.
    ZinnetsWebView::OnCancelled.Add(page, [failed = OnAuthorizationFailed] {
        if (failed) failed("User canceled");
    });
}

}  // namespace ZinnetsSDK
