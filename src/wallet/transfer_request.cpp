/*
 * Reads the wallet's reply into a TransferRequest. The constructor goes through FromJson and drops
 * its error, so only a direct caller of FromJson learns why a text was refused.
 */
#include "wallet/transfer_request.h"

namespace ZinnetsSDK {

TransferRequest::TransferRequest(std::string_view json) {
    if (Engine::Result<TransferRequest> parsed = FromJson(json)) *this = std::move(*parsed);
}

Engine::Result<TransferRequest> TransferRequest::FromJson(std::string_view json) {
    Engine::Result<Engine::Json::Value> reply = Engine::Json::Value::Parse(json);
    if (!reply) return Engine::Fail(reply.error());
    TransferRequest request;
    Engine::Json::FieldReader fields(*reply, "transfer request");
    fields.Read("id", request.id)
        .Read("tokens", request.tokens)
        .Read("appId", request.appId)
        .Read("appAddress", request.appAddress)
        .Read("embedCode", request.embedCode)
        .Read("description", request.description)
        .Read("type", request.type)
        .Read("endpoint", request.endpoint)
        .Read("userId", request.userId)
        .Read("created", request.created);
    // The chained reads are checked once, here; after a failure the partly filled local `request`
    // is discarded and only the error leaves.
    if (!fields.Ok()) return Engine::Fail(fields.Error());
    return request;
}

}  // namespace ZinnetsSDK
