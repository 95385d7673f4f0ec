// A sealed preference value is read back from a file anyone with the account can edit: any text
// must unseal to a value or a failure, never more than it holds, and what is sealed opens again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/prefs_seal.h"

namespace {
// A fixed key for the fuzz run only; it protects nothing.
const std::string kKey(Engine::PrefsSeal::kKeySize, '\x42');
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Engine::Result<std::string> opened = Engine::PrefsSeal::Unseal(text, kKey);
    if (opened && opened->size() > size) __builtin_trap();
    if (!opened && opened.error().empty()) __builtin_trap();
    if (opened && !Engine::PrefsSeal::LooksSealed(text)) __builtin_trap();
    // Keys of any other length open nothing.
    if (Engine::PrefsSeal::Unseal(text, text.substr(0, size % 40))) {
        if (size % 40 != Engine::PrefsSeal::kKeySize) __builtin_trap();
    }

    const Engine::Result<std::string> sealed = Engine::PrefsSeal::Seal(text, kKey);
    if (!sealed || !Engine::PrefsSeal::LooksSealed(*sealed)) __builtin_trap();
    const Engine::Result<std::string> again = Engine::PrefsSeal::Unseal(*sealed, kKey);
    if (!again || *again != text) __builtin_trap();
    // One changed character and the value no longer opens.
    std::string altered = *sealed;
    altered[altered.size() / 2 + 4] ^= 0x01;
    if (const auto tampered = Engine::PrefsSeal::Unseal(altered, kKey); tampered && *tampered == text)
        __builtin_trap();
    return 0;
}
