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
void Check(const Engine::Result<std::shared_ptr<Record>>& record) {
    if (!record && record.error().empty()) __builtin_trap();  // a failure always says why
    if (record && !*record) __builtin_trap();                 // a success always carries its record
    if (record) (void)(*record)->ToJson();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using ZinnetsSDK::User;
    Check(User::FromJson(text));
    Check(User::Account::Balance::FromJson(text));
    Check(User::Account::Reward::FromJson(text));
    if (auto accounts = User::Account::ListFromJson(text))
        (void)User::Account::ListToJson(*accounts);
    else if (accounts.error().empty())
        __builtin_trap();
    if (auto request = ZinnetsSDK::TransferRequest::FromJson(text))
        (void)request->created.Dump(2);
    else if (request.error().empty())
        __builtin_trap();
    if (auto map = Engine::Json::ParseStringMap(text)) (void)Engine::Json::ToJson(*map);
    return 0;
}
