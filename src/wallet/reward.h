#pragma once
// Rewards of one account not yet paid out, as the rewards call returns them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "wallet/account.h"

namespace ZinnetsSDK {

struct User::Account::Reward {
    std::int64_t rewardAmount = 0;
    std::string rewardAmountFormatted;

    static Engine::Result<std::shared_ptr<Reward>> FromJson(std::string_view text);
    std::string ToJson(int indent = 2) const;
};

}  // namespace ZinnetsSDK
