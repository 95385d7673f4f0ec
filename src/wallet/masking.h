#pragma once
// Credentials that arrive inside addresses and replies are registered with the log's masking
// filter before any line can carry them.
#include <string_view>

namespace ZinnetsSDK {

// The values of the credential parameters of an address ("code", "token", "firebase_token",
// "app_key", "refresh_token", "access_token"), both as written and unescaped.
void RegisterUrlSecrets(std::string_view url);

}  // namespace ZinnetsSDK
