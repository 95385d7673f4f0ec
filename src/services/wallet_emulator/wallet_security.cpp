/*
 * Supplies stateless helpers that turn bytes, text, times and amounts into forms fit for storage,
 * comparison or display. Random bytes and digests leave as lower-case hex through one shared
 * encoder, whose digit table also serves percent-encoding. A failed random or digest call throws,
 * so callers do not receive a partly filled value.
 */
#include "services/wallet_emulator/wallet_security.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace Calvora::Services::WalletDetail {
namespace {

constexpr char kHex[] = "0123456789abcdef";

std::string ToHex(const unsigned char* data, std::size_t size) {
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kHex[data[i] >> 4]);
        out.push_back(kHex[data[i] & 0x0f]);
    }
    return out;
}

std::array<unsigned char, 32> Sha256(std::string_view text) {
    std::array<unsigned char, 32> digest{};
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size()) {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

}  // namespace

// The argument counts bytes, not characters: 16 bytes give a string of 32 digits.
std::string RandomHex(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
        throw std::runtime_error("random generator failed");
    }
    return ToHex(buffer.data(), buffer.size());
}

std::string Sha256Hex(std::string_view text) {
    const auto digest = Sha256(text);
    return ToHex(digest.data(), digest.size());
}

// Hashing first yields two 32-byte buffers whatever the input lengths, so the comparison cannot
// run past a shorter input or stop early on a length difference.
bool SecretsEqual(std::string_view a, std::string_view b) {
    const auto da = Sha256(a);
    const auto db = Sha256(b);
    return CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0;
}

// Works in one pass over the input, so the '&' of an inserted entity is not escaped again. Both
// quote characters are covered, which lets the result sit in an attribute quoted either way.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string UrlEncode(std::string_view text) {
    std::string out;
    // Bytes are taken as unsigned because isalnum needs a non-negative value and the table index
    // must stay within 0 to 15. A '/' (0x2f) becomes "%2F".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(static_cast<char>(std::toupper(kHex[c >> 4])));
            out.push_back(static_cast<char>(std::toupper(kHex[c & 0x0f])));
        }
    }
    return out;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsAccountAddress(std::string_view text) {
    // The length is 2 prefix characters plus 40 digits. It is tested first, so the two index reads
    // are in range for short text.
    if (text.size() != 42 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    for (std::size_t i = 2; i < text.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

std::string IsoTime(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // gmtime_r fills the local struct instead of a shared static one, so concurrent calls do not
    // disturb each other.
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

std::string FormatAmount(std::int64_t amount) {
    const bool negative = amount < 0;
    // Work in unsigned so the smallest value does not overflow when negated.
    std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
    std::string digits = std::to_string(magnitude);
    std::string out;
    // Size of the short first group, or 0 when the digits divide evenly. For 1234567 it is 1, so
    // commas go before indexes 1 and 4; for 123456 it is 0, and the i != 0 test prevents a leading
    // comma.
    const std::size_t lead = digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && i >= lead && (i - lead) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return negative ? "-" + out : out;
}

}  // namespace Calvora::Services::WalletDetail
