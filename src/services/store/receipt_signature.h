#pragma once
// The local store's receipt signatures: RSA with SHA-1 over the purchase data's bytes exactly as
// they were sent, base64 encoded, as a phone store signs its purchase data.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/result.h"

namespace Calvora::Services {

// Holds the store's private key.
class ReceiptSigner {
public:
    // Reads `keyFile` (PEM), or makes a new 2048-bit key there with mode 0600 when it is missing,
    // written whole or not at all. A key file that cannot be read is never replaced: that fails
    // with the reason, as when no key can be made.
    static Engine::Result<std::unique_ptr<ReceiptSigner>> LoadOrCreate(const std::filesystem::path& keyFile);
    // What LoadOrCreate does first, for a caller that makes the key later: removes what a write
    // cut short left behind and makes an existing key file owner-only again.
    static void Prepare(const std::filesystem::path& keyFile);
    ~ReceiptSigner();
    ReceiptSigner(const ReceiptSigner&) = delete;
    ReceiptSigner& operator=(const ReceiptSigner&) = delete;

    // Base64 signature of `data`; empty when signing failed.
    std::string Sign(const std::string& data) const;
    // The public half, PEM text.
    const std::string& PublicKeyPem() const { return publicKeyPem_; }

private:
    struct Key;
    explicit ReceiptSigner(std::unique_ptr<Key> key, std::string publicKeyPem);
    static Engine::Result<std::unique_ptr<ReceiptSigner>> Load(const std::filesystem::path& keyFile);
    std::unique_ptr<Key> key_;
    std::string publicKeyPem_;
};

// Succeeds when `signatureBase64` is the signature of `data`'s bytes under `publicKeyPem`. Anything
// that is not a valid key, base64 or signature is a refusal, with the reason.
Engine::Status VerifyReceiptSignature(const std::string& publicKeyPem, const std::string& data,
                                      const std::string& signatureBase64);

// The backend's receipt check for this key.
std::function<Engine::Status(const std::string&, const std::string&)> MakeReceiptVerifier(
    std::string publicKeyPem);

}  // namespace Calvora::Services
