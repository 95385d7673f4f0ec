// Transfers: a request created at the wallet, then confirmed by the user on the wallet's page or
// approved at once with the game's server token.
#include <algorithm>

#include "platform/json.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/webview.h"
#include "wallet/error.h"
#include "wallet/masking.h"
#include "wallet/transfer_request.h"
#include "wallet/zinnets.h"
#include "wallet/zinnets_internal.h"
#include "wallet/zinnets_web_view.h"

namespace ZinnetsSDK {

namespace {

// Shared by a closed page and a cancel from the system browser, so the game gets the same text for
// both.
constexpr const char* kUserCanceled = "User canceled";

// Both ways of creating a request build their body here, so a request created a second time as a
// fallback carries the same content. An empty description is left out rather than sent as an empty
// string.
std::string TransferBody(const TransferAPIRequest& request) {
    Engine::Json::Value body = Engine::Json::Value::Object();
    body.Set("tokens", static_cast<std::int64_t>(request.tokens));
    if (!request.description.empty()) body.Set("description", request.description);
    body.Set("app_id", Detail::AppId());
    return body.Dump();
}

std::string HeadersJson(const Engine::Http::Headers& headers) {
    return Engine::Json::ToJson(Engine::Json::StringMap(headers.begin(), headers.end()));
}

// The created request's id, or the failure text when the reply is no usable TransferRequest.
Engine::Result<std::string> CreatedId(const std::string& body) {
    Engine::Result<TransferRequest> created = TransferRequest::FromJson(body);
    if (!created) return Engine::Fail("Creating transfer failed: " + MalformedReply(created.error()));
    // An empty id is refused here because it would otherwise become the request's id and be put
    // into the page address and the approval path.
    if (created->id.empty()) return Engine::Fail("Creating transfer failed: " + MalformedReply("no \"id\""));
    return created->id;
}

// With position 0, rfind can match only at the very start and does not search the rest of the
// text. For the prefix "40", a text starting "403" matches and one starting "410" does not.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

// A null request is dropped without a callback, as there is no delegate to tell. Otherwise the
// setting picks the first flow only: an automatic approval that is refused can still end up on the
// confirmation page.
void Zinnets::CreateTransfer(std::shared_ptr<TransferAPIRequest> request) {
    if (!request) return;
    if (Detail::UseAutoapproval())
        StartCoroutine(CreateAutoApprovedTransferCall(std::move(request), false));
    else
        StartCoroutine(CreateTransferRequestCall(std::move(request), false, false));
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a copy, since the erase below may end the caller's.
void Zinnets::FinishTransfer(std::shared_ptr<TransferAPIRequest> request, bool succeeded,
                             const std::string& text) {
    // Both lists let go of the request before a delegate runs, so a delegate that starts another
    // transfer finds this one gone, and a later close of its page no longer sees it as pending.
    // Erasing does nothing for a request that failed before it was listed.
    std::erase(currentTransferAPIRequests, request);
    std::erase(transfersInBrowser, request);
    if (succeeded) {
        if (request->successDelegate) request->successDelegate(text);
    } else {
        if (request->failedDelegate) request->failedDelegate(text);
    }
}

// Entries are matched by requestId, which must therefore be set before the call. A match is
// replaced in place and keeps its position. When a listed request is created again, its new id is
// already in the shared object, so it matches itself and is not listed twice.
void Zinnets::AddOrSwapAPITransferRequest(const std::shared_ptr<TransferAPIRequest>& request) {
    auto same = std::find_if(currentTransferAPIRequests.begin(), currentTransferAPIRequests.end(),
                             [&](const auto& pending) { return pending->requestId == request->requestId; });
    if (same != currentTransferAPIRequests.end())
        *same = request;
    else
        currentTransferAPIRequests.push_back(request);
}

// On failure the transfer has already been finished with the error text, so callers just return
// and must not finish it again. On success the request has its id and is in the pending list,
// where TransferResultReceived can find it.
Engine::Result<std::string> Zinnets::AcceptCreatedRequest(const std::shared_ptr<TransferAPIRequest>& request,
                                                          const std::string& body) {
    Detail::LogReply(body);
    Detail::LogReply("Response: ", body);
    Engine::Result<std::string> id = CreatedId(body);
    if (!id) {
        Engine::Debug::LogError(id.error());
        FinishTransfer(request, false, id.error());
        return id;
    }
    request->requestId = *id;
    Engine::Debug::Log("request id is: " + *id);
    AddOrSwapAPITransferRequest(request);
    return id;
}

// Creates the request, then shows its confirmation page. The routine ends once the page is open;
// the outcome arrives later through TransferResultReceived or a cancel. `isRetry` means that no
// further token refresh is allowed.
Engine::Routine Zinnets::CreateTransferRequestCall(std::shared_ptr<TransferAPIRequest> request, bool isRetry,
                                                   bool forceExternalBrowser) {
    if (Engine::Application::IsEditor() && forceExternalBrowser)
        Engine::Debug::LogWarning("Transfers with the external browser are not supported in the editor");
    Engine::Debug::Log("CreateTransferRequestCall");
    if (!session) {
        // Waits a frame so that the failure delegate does not run inside the call that started the
        // transfer.
        co_await Engine::NextFrame{};
        FinishTransfer(request, false, NOT_AUTHORIZED_ERROR);
        co_return;
    }
    Engine::Http::Headers headers = AuthorizationHeader();
    headers["Authorization"] = "Bearer " + session->AccessToken();
    // The key belongs to the request, so a repeat after a token refresh, or a switch from
    // automatic approval to confirmation, sends the same one.
    if (!request->idempotencyKey.empty()) headers["Idempotency-Key"] = request->idempotencyKey;
    const std::string body = TransferBody(*request);
    Engine::Debug::Log(body);
    const std::string url = API_URL() + "/requests";
    Engine::Http::ExchangePtr exchange = Post(url, std::move(headers), body);
    Engine::Debug::Log(url);
    Engine::Routine awaited = Detail::WhenDone(exchange);
    co_await std::move(awaited);

    const std::string error = exchange->Error();
    if (!error.empty()) {
        Engine::Debug::Log(error);
        // Only a first unauthorized reply goes on to a token refresh. Any other error, or a second
        // unauthorized reply, ends the transfer here.
        if (error != Error::UNAUTHORIZED_ERROR || isRetry) {
            FinishTransfer(request, false, "Creating transfer failed: " + error);
            co_return;
        }
        // The callbacks share ownership of the request, which keeps it alive during the refresh.
        // The second run starts from the top, so its header is built from the token the session
        // holds by then.
        StartCoroutine(GetAccessToken(
            [this, request, forceExternalBrowser] {
                StartCoroutine(CreateTransferRequestCall(request, true, forceExternalBrowser));
            },
            [this, request](const std::string& refreshError) {
                FinishTransfer(request, false, refreshError);
            }));
        co_return;
    }
    Engine::Result<std::string> id = AcceptCreatedRequest(request, exchange->Body());
    if (!id) co_return;

    std::string page =
        ZINNETS_URL() + "/requests/" + Detail::PathSegment(*id) + "?inline=true&redirect_uri=" + URL_SCHEME();
    // The session is tested again because it may have gone while the exchange was awaited.
    if (session && session->IsGuestSession()) page += "&firebase_token=" + session->GuestFirebaseToken();
    // Must come before the log line below, since the address may now hold the guest's token.
    RegisterUrlSecrets(page);
    Engine::Debug::Log("Transfer authorization url: " + page);
    // There is no view here whose close could be noticed. The request is therefore also kept in
    // `transfersInBrowser`, where TransferCancelled looks when a cancel comes back without a page.
    if (forceExternalBrowser) {
        transfersInBrowser.push_back(request);
        Engine::Web::OpenInSystemBrowser(page);
        co_return;
    }
    ZinnetsWebView* view = OpenWalletPage(page);
    // The page's handler holds the request weakly, so an open page does not keep a finished
    // transfer alive. The handler can only be added once the view exists, because the view's
    // pointer is the key it is filed under.
    const std::weak_ptr<TransferAPIRequest> weak = request;
    ZinnetsWebView::OnCancelled.Add(view, [client = Engine::Ref<Zinnets>(this), weak] {
        Zinnets* z = client.Get();
        std::shared_ptr<TransferAPIRequest> closed = weak.lock();
        if (!z || !closed) return;
        // Only a transfer still waiting can be cancelled; one already answered stays answered.
        const auto& pending = z->currentTransferAPIRequests;
        if (std::find(pending.begin(), pending.end(), closed) != pending.end())
            z->FinishTransfer(closed, false, kUserCanceled);
    });
}

// Creates the request as the confirmation flow does, but passes it to AutoApproveTransfer instead
// of opening a page.
Engine::Routine Zinnets::CreateAutoApprovedTransferCall(std::shared_ptr<TransferAPIRequest> request,
                                                        bool isRetry) {
    Engine::Debug::Log("CreateAutoApprovedTransfer");
    // No callbacks are passed, so a failed fetch is not reported from here. The request is still
    // sent if a session remains, and an unauthorized reply then leads to the refresh below, which
    // does have callbacks.
    if (session && session->AccessToken().empty()) {
        Engine::Routine awaited = GetAccessToken();
        co_await std::move(awaited);
    }
    // Tested after the wait above, which covers both a session that was missing from the start and
    // one that ended meanwhile.
    if (!session) {
        co_await Engine::NextFrame{};
        FinishTransfer(request, false, NOT_AUTHORIZED_ERROR);
        co_return;
    }
    Engine::Http::Headers headers = AuthorizationHeader();
    headers["Authorization"] = "Bearer " + session->AccessToken();
    if (!request->idempotencyKey.empty()) headers["Idempotency-Key"] = request->idempotencyKey;
    Engine::Debug::Log("Headers: " + HeadersJson(headers));
    const std::string body = TransferBody(*request);
    Engine::Debug::Log(body);
    const std::string url = API_URL() + "/requests";
    Engine::Http::ExchangePtr exchange = Post(url, std::move(headers), body);
    Engine::Debug::Log(url);
    Engine::Routine awaited = Detail::WhenDone(exchange);
    co_await std::move(awaited);

    const std::string error = exchange->Error();
    if (!error.empty()) {
        Engine::Debug::Log(error);
        // The chain of attempts is bounded. An unauthorized reply refreshes the token and runs
        // this once more; a second one moves on to the confirmation flow with `isRetry` already
        // true, so a third one there fails the transfer without another refresh.
        if (error != Error::UNAUTHORIZED_ERROR || isRetry) {
            // Continue as a confirmation flow, which creates the request once more.
            StartCoroutine(CreateTransferRequestCall(request, true, false));
            co_return;
        }
        StartCoroutine(
            GetAccessToken([this, request] { StartCoroutine(CreateAutoApprovedTransferCall(request, true)); },
                           [this, request](const std::string& refreshError) {
                               FinishTransfer(request, false, refreshError);
                           }));
        co_return;
    }
    Engine::Result<std::string> id = AcceptCreatedRequest(request, exchange->Body());
    if (!id) co_return;
    StartCoroutine(AutoApproveTransfer(request));
}

// Approves a request that is already pending, in the name of the current user's first account. The
// request's id must be set, as it forms part of the address called.
Engine::Routine Zinnets::AutoApproveTransfer(std::shared_ptr<TransferAPIRequest> request) {
    if (!currentUser || currentUser->accounts.empty()) {
        // The flag is shared with LoadAccounts and read after the wait. When it is set, the
        // failure callback is taken to have finished the transfer, so returning at once avoids a
        // second report.
        auto failed = std::make_shared<bool>(false);
        Engine::Routine awaited = LoadAccounts(
            [this, request](const std::string& text) { FinishTransfer(request, false, text); }, failed);
        co_await std::move(awaited);
        if (*failed) co_return;
    }
    // Checked again because loading may end without a failure and still leave no account, and
    // front() below needs at least one.
    if (!currentUser || currentUser->accounts.empty()) {
        FinishTransfer(request, false, "User account not loaded");
        co_return;
    }
    Engine::Debug::Log("AutoApproveTransfer");
    Engine::Http::Headers headers = AuthorizationHeader();
    // Approval is authorized by the game's server token, not by the user's access token that
    // created the request.
    headers["Authorization"] = "Bearer " + Detail::ServerToken();
    if (!request->idempotencyKey.empty()) headers["Idempotency-Key"] = request->idempotencyKey;
    Engine::Json::Value body = Engine::Json::Value::Object();
    body.Set("clientId", Detail::AppId()).Set("userId", currentUser->userId);
    body.Set("address", currentUser->accounts.front()->address);
    const std::string text = body.Dump();
    const std::string url =
        API_URL() + "/requests/" + Detail::PathSegment(request->requestId) + "/autoApprove";
    Engine::Debug::Log("Headers: " + HeadersJson(headers));
    Engine::Http::ExchangePtr exchange = Post(url, std::move(headers), text);
    Engine::Debug::Log(url);
    Engine::Debug::Log(text);
    Engine::Routine awaited = Detail::WhenDone(exchange);
    co_await std::move(awaited);
    // Logged before the error is looked at, so the body of a refused approval is in the log too.
    Detail::LogReply(exchange->Body());

    const std::string error = exchange->Error();
    if (error.empty()) {
        Detail::LogReply("Autoapprove response: ", exchange->Body());
        Engine::Result<Engine::Json::StringMap> reply = Engine::Json::ParseStringMap(exchange->Body());
        std::string problem = reply ? std::string() : reply.error();
        // The count must be tested first, because at() throws for a missing key. A reply without a
        // usable txId counts as malformed even though the exchange itself had no error.
        if (reply && (reply->count("txId") == 0 || reply->at("txId").empty())) problem = "no \"txId\"";
        if (!problem.empty()) {
            Engine::Debug::LogError(MalformedReply(problem));
            FinishTransfer(request, false, MalformedReply(problem));
            co_return;
        }
        request->txId = reply->at("txId");
        Engine::Debug::Log("Autoapproved request txId is: " + request->txId);
        FinishTransfer(request, true, request->txId);
        co_return;
    }
    // An error starting "400" with a readable "message" is final and reports that message. One
    // without it, or one starting "403", goes to the confirmation page, while one starting "500"
    // fails below with its own text. The fallback creates a new request, whose id replaces the old
    // one, and may refresh the token once.
    if (StartsWith(error, "40")) {
        if (StartsWith(error, "400") && !exchange->Body().empty()) {
            Engine::Result<Engine::Json::StringMap> reply = Engine::Json::ParseStringMap(exchange->Body());
            if (reply && reply->count("message") != 0) {
                FinishTransfer(request, false, Detail::Shortened(reply->at("message")));
                co_return;
            }
        }
        // Not allowed to approve it ourselves: the user confirms on the page instead.
        StartCoroutine(CreateTransferRequestCall(request, false, false));
        co_return;
    }
    Engine::Debug::LogError(error);
    FinishTransfer(request, false, error);
}

// Matches a redirect from the wallet to its pending transfer. The parameters must contain
// "requestId", since at() throws without it.
void Zinnets::TransferResultReceived(const std::map<std::string, std::string>& urlParams) {
    for (const auto& pending : currentTransferAPIRequests)
        Engine::Debug::Log("Current requests id: " + pending->requestId);
    const std::string& id = urlParams.at("requestId");
    auto found = std::find_if(currentTransferAPIRequests.begin(), currentTransferAPIRequests.end(),
                              [&](const auto& pending) { return pending->requestId == id; });
    // A finished transfer is no longer listed, so a redirect that arrives twice ends here and does
    // not call the delegates again.
    if (found == currentTransferAPIRequests.end()) {
        Engine::Debug::LogError("Transfer id is invalid: " + id);
        return;
    }
    // Copied out of the list, because FinishTransfer erases the element that `found` points to.
    const std::shared_ptr<TransferAPIRequest> request = *found;
    // An error takes precedence when the address carries both an error and a txId.
    if (auto error = urlParams.find("error"); error != urlParams.end()) {
        FinishTransfer(request, false, Detail::Shortened(error->second));
    } else if (auto tx = urlParams.find("txId"); tx != urlParams.end()) {
        request->txId = tx->second;
        Engine::Debug::Log("tx id:" + request->txId);
        FinishTransfer(request, true, request->txId);
    } else {
        // A result with neither value still finishes the transfer, which would otherwise stay
        // pending with the game waiting for an answer.
        Engine::Debug::LogError("Transfer result without txId or error: " + id);
        FinishTransfer(request, false, "Transfer result without txId or error");
    }
}

void Zinnets::TransferCancelled() {
    // A cancel carries no request id. The oldest pending transfer may be another page's, still open
    // and payable there, or one the wallet is approving; so a page's cancel ends that page's own
    // transfer, as closing the page would.
    if (const ZinnetsWebView* page = ZinnetsWebView::LinkingPage()) {
        // Runs the handler that CreateTransferRequestCall added for this page, which finishes the
        // transfer only if it is still pending.
        ZinnetsWebView::OnCancelled.Raise(page);
        return;
    }
    // Back through the system browser: the oldest transfer shown there.
    if (transfersInBrowser.empty()) {
        Engine::Debug::Log("A cancel with no transfer waiting for it");
        return;
    }
    // Finishing also removes the entry, so with A and then B waiting, the first cancel ends A and
    // the next one ends B.
    FinishTransfer(transfersInBrowser.front(), false, kUserCanceled);
}

}  // namespace ZinnetsSDK
