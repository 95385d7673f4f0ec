// Awards: Zinnets from the game's own account to the current user, authorized by the server token.
#include "platform/json.h"
#include "platform/log.h"
#include "wallet/zinnets.h"
#include "wallet/zinnets_internal.h"

namespace ZinnetsSDK {

void Zinnets::AwardZinnets(std::int32_t expectedAmount, OnAwardZinnetsSuccessDelegate OnSuccessDelegate,
                           OnAwardZinnetsFailedDelegate OnFailedDelegate) {
    // An empty key means that no Idempotency-Key header is sent.
    AwardZinnets(expectedAmount, std::string(), std::move(OnSuccessDelegate), std::move(OnFailedDelegate));
}

void Zinnets::AwardZinnets(std::int32_t expectedAmount, const std::string& idempotencyKey,
                           OnAwardZinnetsSuccessDelegate OnSuccessDelegate,
                           OnAwardZinnetsFailedDelegate OnFailedDelegate) {
    // AwardZinnetsCall invokes its callbacks without testing them, so both go through OrNothing
    // first.
    StartCoroutine(AwardZinnetsCall(expectedAmount, idempotencyKey,
                                    Detail::OrNothing(std::move(OnSuccessDelegate)),
                                    Detail::OrNothing(std::move(OnFailedDelegate))));
}

// Loads the user if needed, posts the award and reads the transaction from the reply. Nothing here
// repeats the post: after a timeout the wallet may already have paid, and a second request without
// a key could pay twice.
Engine::Routine Zinnets::AwardZinnetsCall(std::int32_t expectedAward, std::string idempotencyKey,
                                          OnAwardZinnetsSuccessDelegate OnSucess,
                                          OnAwardZinnetsFailedDelegate OnFailed) {
    // The body names the receiver by user id, so the user must be known first. When loading fails,
    // LoadUser has already called OnFailed, and returning keeps it from being called twice.
    if (!currentUser) {
        auto failed = std::make_shared<bool>(false);
        Engine::Routine awaited = LoadUser(OnFailed, failed);
        co_await std::move(awaited);
        if (*failed) co_return;
    }
    // The account in the path is the one that pays, taken from the settings; the receiver stands
    // only in the body.
    const std::string url =
        API_URL() + "/accounts/" + Detail::PathSegment(Detail::EthereumAddress()) + "/transfer";
    Engine::Debug::Log(url);
    // Read after the wait above, so the choice reflects the client that is live now.
    const Zinnets* client = Instance ? Instance : this;
    if (!client->currentUser) {  // deauthorized while the user was loading
        // When the user was already loaded nothing has waited yet, so this frame keeps the failure
        // from being reported inside the call.
        co_await Engine::NextFrame{};
        OnFailed(NOT_AUTHORIZED_ERROR);
        co_return;
    }
    Engine::Json::Value body = Engine::Json::Value::Object();
    body.Set("amount", static_cast<std::int64_t>(expectedAward)).Set("user", client->currentUser->userId);
    // The bare server token: this endpoint takes no "Bearer " prefix.
    Engine::Http::Headers headers{{"Authorization", Detail::ServerToken()},
                                  {"Content-Type", Detail::kContentType}};
    if (!idempotencyKey.empty()) headers["Idempotency-Key"] = idempotencyKey;
    Engine::Http::ExchangePtr exchange = Post(url, std::move(headers), body.Dump());
    Engine::Routine awaited = Detail::WhenDone(exchange);
    co_await std::move(awaited);
    Detail::LogReply(exchange->Body());

    const std::string& error = exchange->Error();
    if (!error.empty()) {
        Detail::LogReplyError(exchange->Body());
        // The body is added because the wallet may explain the refusal there: the caller gets the
        // status text, a space and at most about 1000 characters of reply.
        OnFailed(error + " " + Detail::Shortened(exchange->Body()));
        co_return;
    }
    Engine::Result<Engine::Json::Value> reply = Engine::Json::Value::Parse(exchange->Body());
    if (!reply) {
        Engine::Debug::LogError(MalformedReply(reply.error()));
        OnFailed(MalformedReply(reply.error()));
        co_return;
    }
    // A successful status alone is not enough. A reply whose txId is missing, not a string or
    // empty is reported as a failure, since there would be no transaction to hand over.
    std::optional<Engine::Json::Value> txId = reply->Get("txId");
    std::optional<std::string> text = txId ? txId->AsString() : std::nullopt;
    if (!text || text->empty()) {
        // The reply is dumped twice, so it is logged as one quoted JSON string: {"a":1} appears as
        // "{\"a\":1}".
        Detail::LogReply(Engine::Json::Value::String(reply->Dump()).Dump());
        OnFailed("Unknown error");
        co_return;
    }
    OnSucess(*text);
}

}  // namespace ZinnetsSDK
