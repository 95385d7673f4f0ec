#include <openssl/evp.h>

#include <array>

#include "platform/digest.h"

namespace Engine::Digest {

std::string Sha256Hex(std::string_view bytes) {
    std::array<unsigned char, 32> digest{};
    unsigned int size = 0;
    // Fails only when OpenSSL cannot run SHA-256 at all; an empty result then matches no hash.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size())
        return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (unsigned char b : digest) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

}  // namespace Engine::Digest
