#pragma once
// What the wallet emulator's API and page handlers share. Internal to the emulator.
#include "services/wallet_emulator/wallet_emulator.h"
#include "services/wallet_emulator/wallet_ledger.h"

#include <httplib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Calvora::Services::WalletDetail {

// Amounts travel as 32-bit ints in the client, so nothing larger is accepted.
constexpr std::int64_t kMaxAmount = 2'147'483'647;

struct ServiceContext {
    const WalletEmulatorSettings& settings;
    Ledger& ledger;
    std::string baseUrl;

    std::int64_t Now() const;
    // The registered deep-link scheme, lower case: "<package id>://".
    std::string Scheme() const;
    // True when a redirect_uri names the registered scheme (case does not matter for a scheme).
    bool IsRegisteredRedirect(std::string_view redirectUri) const;
    void Log(std::string_view line) const;
};

void RegisterApiRoutes(httplib::Server& server, ServiceContext& context);
void RegisterPageRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace Calvora::Services::WalletDetail
