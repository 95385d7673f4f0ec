#pragma once
// Content hashes for checking downloaded data.
#include <string>
#include <string_view>

namespace Engine::Digest {

// The SHA-256 of the bytes as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace Engine::Digest
