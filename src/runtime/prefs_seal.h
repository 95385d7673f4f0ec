#pragma once
// The at-rest form of a protected preference: "sealed1:" and the base64 of nonce, AES-256-GCM
// ciphertext and tag. A value opens only under the key that sealed it, unchanged.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace Engine::PrefsSeal {

inline constexpr std::size_t kKeySize = 32;

// A new random key of kKeySize bytes.
Result<std::string> NewKey();
// True for text in the sealed form (whether or not it opens).
bool LooksSealed(std::string_view stored);
// `key` must be kKeySize bytes.
Result<std::string> Seal(std::string_view plain, std::string_view key);
// The plain value; a failure when the text is not a sealed value, is damaged, or was sealed under
// another key.
Result<std::string> Unseal(std::string_view sealed, std::string_view key);

}  // namespace Engine::PrefsSeal
