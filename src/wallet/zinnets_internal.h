#pragma once
// Helpers shared by the client's call files. Not for use outside the wallet client.
#include <functional>
#include <string>
#include <string_view>

#include "platform/http.h"
#include "platform/routine.h"

namespace ZinnetsSDK::Detail {

inline constexpr const char* kContentType = "application/json;charset=UTF-8";

// Routines are awaited through a named local ("Engine::Routine awaited = ...; co_await
// std::move(awaited);"): GCC 12 destroys temporaries of a co_await expression twice when the
// expression builds std::function arguments.
//
// Waits until the exchange is done, checking at each frame end (after first waiting on the request
// itself when `awaitRequest`). An exchange that was done at once (an address the HTTP layer
// refused) still answers a frame later, so no callback ever runs inside the call that started it.
Engine::Routine WhenDone(Engine::Http::ExchangePtr exchange, bool awaitRequest = false);

// A callback that may be missing, made safe to call.
template <class... Args>
std::function<void(Args...)> OrNothing(std::function<void(Args...)> callback) {
    if (callback) return callback;
    return [](Args...) {};
}

// The settings of ZinnetsInit::Instance; empty (false) without one.
std::string AppId();
std::string AppKey();
std::string ServerToken();
std::string EthereumAddress();
bool UseAutoapproval();

// Logs a reply masked, then made printable and cut to a readable length.
void LogReply(std::string_view body);
void LogReply(std::string_view label, std::string_view body);
void LogReplyError(std::string_view body);
// A reply, or a text from one, as it may appear in a failure text: printable and cut to a readable
// length.
std::string Shortened(std::string_view body);

// A path segment taken from a reply or the settings (an address, a request id), percent-escaped so
// it cannot step outside the path it is put in.
std::string PathSegment(std::string_view text);

}  // namespace ZinnetsSDK::Detail
