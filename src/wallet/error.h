#pragma once
// The one error text the calls recognise: what the HTTP layer reports for a 401 reply.
namespace ZinnetsSDK {

struct Error {
    static constexpr const char* UNAUTHORIZED_ERROR = "401 Unauthorized";
};

}  // namespace ZinnetsSDK
