#pragma once
// Account passwords of the local wallet: a salted, slow hash (PBKDF2-HMAC-SHA256) in one text
// field, "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>", never the password itself.
#include <string>
#include <string_view>

namespace Calvora::Services::WalletDetail {

// What a new password must be: 8 to 256 bytes (a longer one would only cost hashing time).
inline constexpr std::size_t kMinPasswordLength = 8;
inline constexpr std::size_t kMaxPasswordLength = 256;

// A fresh salt each time, so equal passwords store differently.
std::string HashPassword(std::string_view password);

// Compares in constant time. False for an empty or malformed record (an account without a
// password cannot be signed in to), and for a password longer than the limit.
bool PasswordMatches(std::string_view password, std::string_view record);

// Costs what a real check costs, so a sign-in for an unknown e-mail takes as long as a wrong
// password and does not tell which e-mails have accounts.
void SpendPasswordCheck(std::string_view password);

}  // namespace Calvora::Services::WalletDetail
