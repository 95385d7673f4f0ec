// A store receipt arrives from the store and then from the game to the backend: every reader of it,
// and the signature check, must answer without harm whatever the bytes.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/purchase_receipts.h"
#include "services/backend/backend_rules.h"
#include "services/store/receipt_signature.h"

namespace {

// A key made for this fuzz run; the seeds' signatures are from the local store's own keys, so they
// exercise decoding and a refused check.
std::string PublicKeyPem() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!key || !bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1) __builtin_trap();
    char* text = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &text);
    return std::string(text, static_cast<std::size_t>(size));
}

const std::string& Key() {
    static const std::string pem = PublicKeyPem();
    return pem;
}

void Verify(const std::string& data, const std::string& signature) {
    const Engine::Status checked = Calvora::Services::VerifyReceiptSignature(Key(), data, signature);
    if (!checked && checked.error().empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Calvora::GooglePurchase purchase = Calvora::GooglePurchase::FromJson(text);
    (void)Calvora::ApplePurchase::FromJson(text);
    (void)Calvora::Services::BackendDetail::ParseStorePurchase(text);
    (void)Calvora::Services::BackendDetail::ParseStorePurchase(purchase.PayloadData.json);
    Verify(purchase.PayloadData.json, purchase.PayloadData.signature);
    // The raw bytes as purchase data and signature, split at the first line break.
    const std::size_t split = text.find('\n');
    if (split != std::string::npos) Verify(text.substr(0, split), text.substr(split + 1));
    Verify(text, text);
    // A key that is not a key is a refusal too.
    const Engine::Status odd = Calvora::Services::VerifyReceiptSignature(text, text, text);
    if (!odd && odd.error().empty()) __builtin_trap();
    return 0;
}
