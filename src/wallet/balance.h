#pragma once
// The Zinnets and ether holdings of one account, as the balance call returns them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "wallet/account.h"

namespace ZinnetsSDK {

struct User::Account::Balance {
    std::int64_t zinnets = 0;
    std::string formattedZinnets;
    std::int64_t ethers = 0;
    std::string formattedEthers;

    // Amounts must be whole numbers that fit 64 signed bits; a string, a fraction or a boolean in
    // their place fails the reply.
    static Engine::Result<std::shared_ptr<Balance>> FromJson(std::string_view text);
    std::string ToJson(int indent = 2) const;
};

}  // namespace ZinnetsSDK
