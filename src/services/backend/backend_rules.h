#pragma once
// What the local backend checks before it touches its data: display names, statistic names and the
// store's purchase data. Failures carry the code and short message the client reports, and a detail
// for the error report.
#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "platform/result.h"

namespace Calvora::Services::BackendDetail {

struct Failure {
    Engine::Backend::ErrorCode code = Engine::Backend::ErrorCode::Unknown;
    std::string message;
    std::string detail;
};

// What the backend's calls return: the engine's result with a Failure, made with Engine::Fail(...).
template <class T = void>
using Outcome = Engine::Result<T, Failure>;

const char* CodeName(Engine::Backend::ErrorCode code);

inline constexpr int kMinDisplayName = 3;
inline constexpr int kMaxDisplayName = 25;
inline constexpr std::size_t kMaxStatisticName = 50;
inline constexpr std::size_t kMaxLoginId = 256;
inline constexpr int kMaxLeaderboardRows = 100;

Outcome<> CheckDisplayName(const std::string& name);
Outcome<> CheckStatisticName(const std::string& name);
Outcome<> CheckLoginId(const std::string& id, const char* what);

// The purchase data a store signs.
struct StorePurchase {
    std::string orderId;
    std::string packageName;
    std::string productId;
    std::int64_t purchaseTime = 0;
    std::int32_t purchaseState = 0;  // 0 purchased, 1 cancelled, 2 pending
    std::string purchaseToken;

    // What makes a purchase unique to the store: the order id, else the purchase token.
    std::string OrderKey() const { return orderId.empty() ? purchaseToken : orderId; }
};

// Reads signed purchase data; only call it on text whose signature has been checked.
Outcome<StorePurchase> ParseStorePurchase(const std::string& receiptJson);

}  // namespace Calvora::Services::BackendDetail
