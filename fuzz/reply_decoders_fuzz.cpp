// Wallet replies are untrusted: every decoder must answer a record or a failure text, and a record
// it accepts must print again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "wallet/account.h"
#include "wallet/balance.h"
#include "wallet/reward.h"
#include "wallet/transfer_request.h"
#include "wallet/user.h"

namespace {
template <class Record>
void Check(const std::shared_ptr<Record>& record, const std::string& error) {
    if (!record && error.empty()) __builtin_trap();  // a failure always says why
    if (record) (void)record->ToJson();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using ZinnetsSDK::User;
    std::string error;
    Check(User::FromJson(text, error), error);
    error.clear();
    Check(User::Account::Balance::FromJson(text, error), error);
    error.clear();
    Check(User::Account::Reward::FromJson(text, error), error);
    error.clear();
    std::vector<std::shared_ptr<User::Account>> accounts;
    if (User::Account::ListFromJson(text, accounts, error))
        (void)User::Account::ListToJson(accounts);
    else if (error.empty())
        __builtin_trap();
    error.clear();
    if (auto request = ZinnetsSDK::TransferRequest::FromJson(text, error))
        (void)request->created.Dump(2);
    else if (error.empty())
        __builtin_trap();
    if (auto map = Engine::Json::ParseStringMap(text)) (void)Engine::Json::ToJson(*map);
    return 0;
}
