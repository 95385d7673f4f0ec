/*
 * Signs receipt text with an RSA key kept in a PEM file, and checks such signatures with the
 * public half alone. A signer comes from Load() or LoadOrCreate(), which hand it the parsed key
 * together with its public PEM text. Sign() gives a base64 RSA-SHA1 signature, and
 * VerifyReceiptSignature() undoes the base64 and checks it over the same bytes. The two sides
 * share no state beyond the PEM text, so the verifier needs no signer. OpenSSL objects are held in
 * owning pointers, so early returns release them.
 */
#include "services/store/receipt_signature.h"

#include "runtime/files/private_files.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace Calvora::Services {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Takes the oldest entry of the thread's OpenSSL error queue and drops the rest, so that a later
// failure does not report a stale cause.
std::string OpenSslError() {
    const unsigned long code = ERR_get_error();
    if (!code) return "unknown error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return text;
}

// BIO_get_mem_data() only points into the BIO's own buffer, so the text is copied out while the
// BIO is still alive.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string Base64(const unsigned char* data, std::size_t size) {
    // Four characters for each started group of three bytes: a 256-byte signature makes 86 groups,
    // so 344 characters. EVP_EncodeBlock() also writes a null after them, which lands on the
    // string's own terminator.
    std::string out(4 * ((size + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

// Strict base64 (padding required, no white space); empty on anything else.
std::optional<std::vector<unsigned char>> FromBase64(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    // Checked here because EVP_DecodeBlock() itself tolerates white space around the text.
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '='))
            return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock() counts three bytes for every four characters, padding included. 344
    // characters ending in "==" give 258, and taking off 2 leaves the real 256; without this the
    // signature would have the wrong length.
    std::size_t size = static_cast<std::size_t>(n);
    if (text.ends_with("=="))
        size -= 2;
    else if (text.ends_with("="))
        size -= 1;
    out.resize(size);
    return out;
}

std::string PublicPem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1) return {};
    return BioText(bio.get());
}

}  // namespace

struct ReceiptSigner::Key {
    Pkey pkey;
};

ReceiptSigner::ReceiptSigner(std::unique_ptr<Key> key, std::string publicKeyPem)
    : key_(std::move(key)), publicKeyPem_(std::move(publicKeyPem)) {}

// Defined here, where Key is a complete type, as the owning pointer needs in order to delete it.
ReceiptSigner::~ReceiptSigner() = default;

// A missing or unreadable file yields empty text, which fails in the PEM parser and so is reported
// like a damaged key.
Engine::Result<std::unique_ptr<ReceiptSigner>> ReceiptSigner::Load(const std::filesystem::path& keyFile) {
    std::ifstream in(keyFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string pem = text.str();
    // The BIO reads straight from `pem` without copying it, so `pem` has to outlive it.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Pkey pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!pkey) return Engine::Fail("store key " + keyFile.string() + " cannot be read: " + OpenSslError());
    // Taken before the key is moved into the signer, after which `pkey` is null.
    std::string pub = PublicPem(pkey.get());
    return std::unique_ptr<ReceiptSigner>(
        new ReceiptSigner(std::make_unique<Key>(Key{std::move(pkey)}), pub));
}

void ReceiptSigner::Prepare(const std::filesystem::path& keyFile) {
    Engine::PrivateFiles::RemoveLeftovers(keyFile);
    Engine::PrivateFiles::Tighten(keyFile);
}

// Loads the key when the file exists, else makes one and writes it. An existing key that cannot be
// read is an error and is never replaced, since receipts signed with it would no longer match the
// public key.
Engine::Result<std::unique_ptr<ReceiptSigner>> ReceiptSigner::LoadOrCreate(
    const std::filesystem::path& keyFile) {
    Prepare(keyFile);
    std::error_code ec;
    // The error_code form does not throw. If the lookup fails, the code goes on to make a key, and
    // WriteNew() can still answer that the file is there.
    if (std::filesystem::exists(keyFile, ec)) return Load(keyFile);
    if (keyFile.has_parent_path()) {
        if (const Engine::Status made = Engine::PrivateFiles::MakeFolders(keyFile.parent_path()); !made)
            return Engine::Fail("store key folder: " + made.error());
    }
    Pkey pkey(EVP_RSA_gen(2048));
    if (!pkey) return Engine::Fail("store key cannot be made: " + OpenSslError());
    Bio bio(BIO_new(BIO_s_mem()));
    // Written without a cipher or passphrase, so Load() can read it back without supplying one.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return Engine::Fail("store key cannot be written: " + OpenSslError());
    const auto written = Engine::PrivateFiles::WriteNew(keyFile, BioText(bio.get()));
    if (!written)
        return Engine::Fail("store key " + keyFile.string() + " cannot be written: " + written.error());
    // Another process made the key first; every receipt must be signed with that one.
    if (*written == Engine::PrivateFiles::NewFile::AlreadyThere) return Load(keyFile);
    std::string pub = PublicPem(pkey.get());
    return std::unique_ptr<ReceiptSigner>(
        new ReceiptSigner(std::make_unique<Key>(Key{std::move(pkey)}), pub));
}

// Returns an empty string when any OpenSSL step fails, so callers have to test for that.
std::string ReceiptSigner::Sign(const std::string& data) const {
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key_->pkey.get()) != 1) return {};
    std::size_t size = 0;
    // With no buffer, this call only reports the largest size the signature can have; the second
    // call signs and sets `size` to the length used, which is what gets encoded.
    if (EVP_DigestSign(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1)
        return {};
    std::vector<unsigned char> signature(size);
    if (EVP_DigestSign(ctx.get(), signature.data(), &size,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        return {};
    return Base64(signature.data(), size);
}

// Succeeds only for a signature made over exactly these bytes of `data`: parsing and writing the
// JSON again before the check would break the match.
Engine::Status VerifyReceiptSignature(const std::string& publicKeyPem, const std::string& data,
                                      const std::string& signatureBase64) {
    Bio bio(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
    Pkey pkey(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!pkey) {
        return Engine::Fail("the store's public key cannot be read: " + OpenSslError());
    }
    const auto signature = FromBase64(signatureBase64);
    if (!signature) {
        return Engine::Fail("the signature is not base64");
    }
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, pkey.get()) != 1) {
        return Engine::Fail("the signature cannot be checked: " + OpenSslError());
    }
    const int result = EVP_DigestVerify(ctx.get(), signature->data(), signature->size(),
                                        reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // A failed check can leave entries in the error queue, which the next OpenSslError() would
    // otherwise report as its own.
    ERR_clear_error();
    // 1 is a match and 0 a mismatch; a negative result means that the check itself failed.
    if (result != 1) {
        return Engine::Fail(result == 0 ? "the signature does not match" : "the signature cannot be checked");
    }
    return {};
}

std::function<Engine::Status(const std::string&, const std::string&)> MakeReceiptVerifier(
    std::string publicKeyPem) {
    // The function owns its copy of the PEM text, so it may outlive the signer the text came from.
    // The key is parsed anew at each call.
    return [key = std::move(publicKeyPem)](const std::string& data, const std::string& signature) {
        return VerifyReceiptSignature(key, data, signature);
    };
}

}  // namespace Calvora::Services
