#pragma once
// The wallet user as the "/me" reply describes it. Its accounts, their balance and reward are the
// nested records User::Account, User::Account::Balance and User::Account::Reward (account.h,
// balance.h, reward.h). Caller and client share these records through shared pointers.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace ZinnetsSDK {

struct User {
    struct Account;

    std::string userId;
    std::string displayName;
    std::string email;
    bool emailVerified = false;
    std::vector<std::shared_ptr<Account>> accounts;

    // Reads one reply. The JSON keys are the field names; missing keys keep the defaults. Fails with
    // the problem when the text is not JSON or a field has the wrong kind.
    static Engine::Result<std::shared_ptr<User>> FromJson(std::string_view text);
    // Indented JSON with the same keys (for consoles and logs).
    std::string ToJson(int indent = 2) const;
};

}  // namespace ZinnetsSDK
