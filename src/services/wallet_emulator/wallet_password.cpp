/*
 * Turns a password into a self-describing text record and later checks a password against such a
 * record. Hashing and checking share one PBKDF2 derivation: hashing gives it a fresh salt and the
 * current round count, while checking gives it the salt and count parsed from the record. A third
 * entry point runs the same derivation and drops the result.
 */
#include "services/wallet_emulator/wallet_password.h"

#include "services/wallet_emulator/wallet_security.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <stdexcept>
#include <vector>

namespace Calvora::Services::WalletDetail {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
// Written into each new record. Checking uses the record's own count, so changing this value
// leaves existing records usable.
constexpr int kIterations = 600'000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// A record naming more rounds than this is refused: a damaged file must not stall sign-in.
constexpr int kMostIterations = 10'000'000;

std::array<unsigned char, kHashBytes> Derive(std::string_view password,
                                             const std::vector<unsigned char>& salt, int iterations) {
    std::array<unsigned char, kHashBytes> out{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1) {
        throw std::runtime_error("password hashing failed");
    }
    return out;
}

// Accepts only the lower-case digits ToHex writes: 'b' gives 11, 'B' gives -1.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes digit pairs, so "3f" becomes 3 * 16 + 15 = 63. After a false result `out` may hold a
// partial decode and must not be used.
bool FromHex(std::string_view hex, std::vector<unsigned char>& out) {
    if (hex.empty() || hex.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]);
        const int low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return true;
}

std::string ToHex(const unsigned char* data, std::size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kHex[data[i] >> 4]);
        out.push_back(kHex[data[i] & 0x0f]);
    }
    return out;
}

}  // namespace

std::string HashPassword(std::string_view password) {
    std::vector<unsigned char> salt;
    // The result needs no check: RandomHex throws on failure and otherwise returns 32 lower-case
    // digits, which decode to 16 bytes.
    FromHex(RandomHex(kSaltBytes), salt);
    const auto hash = Derive(password, salt, kIterations);
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + ToHex(salt.data(), salt.size()) +
           "$" + ToHex(hash.data(), hash.size());
}

bool PasswordMatches(std::string_view password, std::string_view record) {
    if (password.size() > kMaxPasswordLength) return false;
    std::array<std::string_view, 4> parts;
    std::size_t start = 0;
    // The first three fields end at the next '$' and the last takes the remainder. A surplus '$'
    // therefore lands in the hash field, where FromHex refuses it.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t end = i + 1 < parts.size() ? record.find('$', start) : record.size();
        if (end == std::string_view::npos) return false;
        parts[i] = record.substr(start, end - start);
        start = end + 1;
    }
    int iterations = 0;
    const auto [rest, error] =
        std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    std::vector<unsigned char> salt;
    std::vector<unsigned char> stored;
    // The number must fill its whole field, so "600000x" is refused, as is a count that overflows
    // int. The hash length check keeps the comparison below inside both buffers.
    if (parts[0] != kScheme || error != std::errc() || rest != parts[1].data() + parts[1].size() ||
        iterations < 1 || iterations > kMostIterations || !FromHex(parts[2], salt) ||
        !FromHex(parts[3], stored) || stored.size() != kHashBytes) {
        return false;
    }
    const auto hash = Derive(password, salt, iterations);
    return CRYPTO_memcmp(hash.data(), stored.data(), hash.size()) == 0;
}

void SpendPasswordCheck(std::string_view password) {
    static const std::vector<unsigned char> salt(kSaltBytes, 0);
    // Over-long passwords skip the derivation here just as they do in PasswordMatches, which keeps
    // the two paths alike in cost.
    if (password.size() <= kMaxPasswordLength) (void)Derive(password, salt, kIterations);
}

}  // namespace Calvora::Services::WalletDetail
