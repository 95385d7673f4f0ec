#pragma once
// The wallet's reply to a transfer request creation. Only `id` is used.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "platform/result.h"

namespace ZinnetsSDK {

struct TransferRequest {
    std::string id;
    std::int32_t tokens = 0;
    std::string appId;
    std::string appAddress;
    std::string embedCode;
    std::string description;
    std::string type;
    std::string endpoint;
    std::string userId;
    Engine::Json::Value created;  // any JSON value; null when absent

    TransferRequest() = default;
    // Parses the reply; a text that does not read leaves every field at its default.
    explicit TransferRequest(std::string_view json);

    // Fails with the problem when the text is not JSON, not an object or a field has the wrong kind
    // ("tokens" must be a whole number that fits 32 bits).
    static Engine::Result<TransferRequest> FromJson(std::string_view json);
};

}  // namespace ZinnetsSDK
