/*
 * Turns a plain string into sealed text and back with OpenSSL's AES-256-GCM. Seal draws a fresh
 * nonce, encrypts, and joins nonce, ciphertext and tag before encoding them behind the prefix.
 * Unseal takes that layout apart again and hands out the text only once the tag has matched. No
 * state is kept between calls: the key comes in with each one, and a failure goes back to the
 * caller as a Result with a short reason.
 */
#include "runtime/prefs_seal.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <optional>

namespace Engine::PrefsSeal {
namespace {
constexpr std::string_view kSealedPrefix = "sealed1:";
// Twelve bytes is GCM's default nonce length in OpenSSL, which is why neither cipher start sets
// one. Another size would also need EVP_CTRL_GCM_SET_IVLEN.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string Base64(std::string_view bytes) {
    // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
    // writes: 28 bytes reserve 41, and the resize leaves 40.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Strict: only the canonical alphabet, '=' only as the last one or two characters.
std::optional<std::string> Unbase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    // In "AB=C" this counts one, so the scan still covers the first three characters and rejects
    // the '='.
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    for (std::size_t i = 0; i < text.size() - padding; ++i)
        if (!IsBase64Char(text[i])) return std::nullopt;
    std::string out(text.size() / 4 * 3 + 1, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // EVP_DecodeBlock counts padding as zero bytes: "QQ==" decodes to 3, and taking off 2 leaves
    // the one real byte.
    if (n < 0 || static_cast<std::size_t>(n) < padding) return std::nullopt;
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

// Fresh random bytes, or why there are none.
Result<std::string> RandomBytes(int count) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        return Fail("the random source failed");
    return bytes;
}
}  // namespace

Result<std::string> NewKey() {
    return RandomBytes(static_cast<int>(kKeySize));
}

bool LooksSealed(std::string_view stored) {
    return stored.substr(0, kSealedPrefix.size()) == kSealedPrefix;
}

Result<std::string> Seal(std::string_view plain, std::string_view key) {
    if (key.size() != kKeySize) return Fail("no usable key");
    // GCM breaks down if a nonce repeats under one key, so each call draws its own; sealing the
    // same text twice gives different results.
    Result<std::string> nonce = RandomBytes(kNonceSize);
    if (!nonce) return nonce;
    std::string cipher(plain.size(), '\0');
    unsigned char tag[kTagSize];
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return Fail("no cipher context");
    int len = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(nonce->data())) != 1)
        return Fail("the cipher cannot start");
    if (!plain.empty() && EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &len,
                                            reinterpret_cast<const unsigned char*>(plain.data()),
                                            static_cast<int>(plain.size())) != 1)
        return Fail("encryption failed");
    // The tag exists only after the final step, so the order of these two calls matters. An empty
    // text skips the update and still gets a tag.
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()) + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1)
        return Fail("encryption failed");
    std::string blob = *nonce;
    blob += cipher;
    blob.append(reinterpret_cast<char*>(tag), kTagSize);
    return std::string(kSealedPrefix) + Base64(blob);
}

Result<std::string> Unseal(std::string_view sealed, std::string_view key) {
    if (!LooksSealed(sealed)) return Fail("not sealed");
    std::optional<std::string> blob = Unbase64(sealed.substr(kSealedPrefix.size()));
    // Keeps cipherLen from going negative. Exactly 28 bytes, nonce and tag alone, is a sealed
    // empty string.
    if (!blob || blob->size() < kNonceSize + kTagSize) return Fail("not a sealed value");
    if (key.size() != kKeySize) return Fail("no usable key");
    const auto* bytes = reinterpret_cast<const unsigned char*>(blob->data());
    const int cipherLen = static_cast<int>(blob->size()) - kNonceSize - kTagSize;
    std::string plain(static_cast<std::size_t>(cipherLen), '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return Fail("no cipher context");
    int len = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), bytes) != 1)
        return Fail("the cipher cannot start");
    if (cipherLen > 0 && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                                           bytes + kNonceSize, cipherLen) != 1)
        return Fail("decryption failed");
    // The final step compares the tag, so it must be set first. Until that succeeds, the bytes in
    // plain are unverified and must not leave this function.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                            const_cast<unsigned char*>(bytes + kNonceSize + cipherLen)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) != 1)
        return Fail("the value was altered or sealed under another key");
    return plain;
}

}  // namespace Engine::PrefsSeal
