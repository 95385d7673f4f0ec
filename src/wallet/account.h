#pragma once
// One wallet account of a user; its address names it in the balance and reward calls.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "wallet/user.h"

namespace Engine::Json {
class Value;
}

namespace ZinnetsSDK {

struct User::Account {
    struct Balance;
    struct Reward;

    // 0001-01-01T00:00:00Z, the default of `created`.
    static constexpr std::chrono::sys_seconds kEarliest = std::chrono::sys_days{std::chrono::year{1} / 1 / 1};

    std::string id;
    std::string address;
    // Read from an ISO 8601 text ("2024-05-01T12:00:00Z", offsets and fractions accepted); the client
    // stores it and never reads it.
    std::chrono::sys_seconds created = kEarliest;
    std::string userId;
    std::shared_ptr<Balance> balance;  // set by the balance call
    std::shared_ptr<Reward> reward;    // set by the reward call

    // balance.zinnets plus reward.rewardAmount, each 0 when absent; saturates instead of overflowing.
    std::int64_t AvailableZinnets() const;

    // One account object; `what` names it in problem texts.
    static Engine::Result<std::shared_ptr<Account>> FromJsonValue(const Engine::Json::Value& value,
                                                                  const std::string& what);
    // A reply holding a JSON array of accounts.
    static Engine::Result<std::vector<std::shared_ptr<Account>>> ListFromJson(std::string_view text);
    std::string ToJson(int indent = 2) const;
    static std::string ListToJson(const std::vector<std::shared_ptr<Account>>& accounts, int indent = 2);
};

// "YYYY-MM-DDTHH:MM:SSZ".
std::string FormatDateTime(std::chrono::sys_seconds time);
// ISO 8601: a date, optionally "T" (or a space) and a time with optional fraction, then "Z" or an
// offset "+HH:MM" (none means UTC). Fails for anything else, or a date that does not exist.
Engine::Result<std::chrono::sys_seconds> ParseDateTime(std::string_view text);

}  // namespace ZinnetsSDK
