#pragma once
// A payment the game asks of the user: made by the caller, completed by the client, which sets the
// wallet's request id and, on success, the transaction id. Exactly one of the two callbacks runs.
#include <cstdint>
#include <functional>
#include <string>

namespace ZinnetsSDK {

using OnTransferSuccessDelegate = std::function<void(const std::string& transactionHash)>;
using OnTransferFailedDelegate = std::function<void(const std::string& error)>;

class TransferAPIRequest {
public:
    TransferAPIRequest(std::int32_t tokenCount, OnTransferSuccessDelegate onSuccess,
                       OnTransferFailedDelegate onFailed)
        : tokens(tokenCount), successDelegate(std::move(onSuccess)), failedDelegate(std::move(onFailed)) {}
    TransferAPIRequest(std::int32_t tokenCount, std::string text, OnTransferSuccessDelegate onSuccess,
                       OnTransferFailedDelegate onFailed)
        : tokens(tokenCount),
          description(std::move(text)),
          successDelegate(std::move(onSuccess)),
          failedDelegate(std::move(onFailed)) {}

    std::string requestId;    // the wallet's id, once created there
    std::int32_t tokens = 0;  // Zinnets to pay
    std::string description;  // shown by the wallet; not sent when empty
    std::string txId;         // set on success
    std::string firebaseToken;
    // Sent as "Idempotency-Key" when set: a wallet that knows it pays a repeated request once and
    // answers it with the first result, so a payment whose answer was lost can be asked again.
    std::string idempotencyKey;
    OnTransferSuccessDelegate successDelegate;
    OnTransferFailedDelegate failedDelegate;
};

}  // namespace ZinnetsSDK
