#include "runtime/preferences.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <system_error>

#include "platform/log.h"
#include "platform/prefs.h"
#include "runtime/runtime.h"

namespace Engine {

namespace {
constexpr const char* kSealedPrefix = "sealed1:";
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

std::string Base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n);
    return out;
}

std::optional<std::string> Unbase64(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out(text.size() / 4 * 3 + 1, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    std::size_t len = static_cast<std::size_t>(n);
    if (!text.empty() && text[text.size() - 1] == '=') --len;
    if (text.size() > 1 && text[text.size() - 2] == '=') --len;
    out.resize(len);
    return out;
}

constexpr const char* kTable =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value)";

Sql::Database InMemory() {
    Sql::Database db = Sql::Database::InMemory();
    db.Exec(kTable);
    return db;
}

// Fresh random bytes, or why there are none.
Result<std::string> RandomBytes(int count) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        return Fail("the random source failed");
    return bytes;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
}  // namespace

Preferences::Preferences(const std::filesystem::path& folder) : folder_(folder) {
    if (folder_.empty()) {
        db_ = InMemory();
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    ::chmod(folder_.c_str(), 0700);
    file_ = folder_ / kFileName;
    Result<Sql::Database> opened = OpenFile();
    if (!opened) {
        MoveAside(opened.error());
        opened = OpenFile();
    }
    if (opened) {
        db_ = std::move(*opened);
        return;
    }
    Debug::LogError("Preferences file '" + file_.string() + "' cannot be used (" + opened.error() +
                    "); preferences are kept in memory for this run");
    db_ = InMemory();
}

Preferences::~Preferences() = default;

Result<Sql::Database> Preferences::OpenFile() {
    try {
        Sql::Database db = Sql::Database::OpenPrivateFile(file_);
        db.SetBusyTimeout(std::chrono::milliseconds(2000));
        db.Exec(kTable);
        if (!db.IntegrityOk()) return Fail("the integrity check failed");
        return db;
    } catch (const Sql::Error& e) {
        return Fail(e.what());
    }
}

void Preferences::MoveAside(const std::string& reason) {
    db_.reset();
    const auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::filesystem::path aside = file_;
    aside += ".corrupt-" + std::to_string(stamp);
    std::error_code ec;
    std::filesystem::rename(file_, aside, ec);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::filesystem::path side = file_;
        side += suffix;
        std::filesystem::remove(side, ec);
    }
    Debug::LogError("Preferences file '" + file_.string() + "' is unreadable (" + reason +
                    "); moved it to '" + aside.string() + "' and started with empty preferences");
}

std::optional<int> Preferences::GetInt(const std::string& key) {
    try {
        Sql::Statement s = db_->Prepare("SELECT value FROM prefs WHERE key = ?1 AND kind = 0");
        s.Bind(1, key);
        if (s.Step()) return static_cast<int>(s.Int(0));
    } catch (const Sql::Error& e) {
        Debug::LogError("Preference '" + key + "' cannot be read: " + e.what());
    }
    return std::nullopt;
}

std::optional<std::string> Preferences::GetString(const std::string& key) {
    std::string value;
    try {
        Sql::Statement s = db_->Prepare("SELECT value FROM prefs WHERE key = ?1 AND kind = 1");
        s.Bind(1, key);
        if (!s.Step()) return std::nullopt;
        value = s.Text(0);
    } catch (const Sql::Error& e) {
        Debug::LogError("Preference '" + key + "' cannot be read: " + e.what());
        return std::nullopt;
    }
    if (!IsProtected(key)) return value;
    Result<std::string> plain = Unseal(value);
    if (!plain) {
        Debug::LogWarning("Preference '" + key + "' cannot be decrypted; it reads as absent");
        return std::nullopt;
    }
    Logging::AddSecret(*plain);
    return std::move(*plain);
}

void Preferences::SetInt(const std::string& key, int value) {
    try {
        db_->Prepare("INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, 0, ?2)")
            .Bind(1, key)
            .Bind(2, value)
            .Run();
    } catch (const Sql::Error& e) {
        Debug::LogError("Preference '" + key + "' was not saved: " + e.what());
    }
}

void Preferences::SetString(const std::string& key, const std::string& value) {
    std::string stored = value;
    if (IsProtected(key)) {
        Logging::AddSecret(value);
        Result<std::string> sealed = Seal(value);
        // Never fall back to storing a credential in clear.
        if (!sealed) {
            Debug::LogError("Preference '" + key + "' was not saved: it cannot be encrypted (" +
                            sealed.error() + ")");
            return;
        }
        stored = std::move(*sealed);
    }
    try {
        db_->Prepare("INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, 1, ?2)")
            .Bind(1, key)
            .Bind(2, stored)
            .Run();
    } catch (const Sql::Error& e) {
        Debug::LogError("Preference '" + key + "' was not saved: " + e.what());
    }
}

bool Preferences::Has(const std::string& key) {
    try {
        Sql::Statement s = db_->Prepare("SELECT 1 FROM prefs WHERE key = ?1");
        s.Bind(1, key);
        return s.Step();
    } catch (const Sql::Error& e) {
        Debug::LogError("Preference '" + key + "' cannot be read: " + e.what());
        return false;
    }
}

void Preferences::Delete(const std::string& key) {
    try {
        db_->Prepare("DELETE FROM prefs WHERE key = ?1").Bind(1, key).Run();
    } catch (const Sql::Error& e) {
        Debug::LogError("Preference '" + key + "' was not deleted: " + e.what());
    }
}

void Preferences::Protect(const std::string& key) {
    protected_.insert(key);
}

Result<std::string> Preferences::Key() {
    if (!key_.empty()) return key_;
    if (folder_.empty()) {
        Result<std::string> fresh = RandomBytes(32);
        if (!fresh) return fresh;
        key_ = std::move(*fresh);
        return key_;
    }
    const std::filesystem::path path = folder_ / kKeyFileName;
    std::ifstream in(path, std::ios::binary);
    std::string existing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (existing.size() == 32) {
        key_ = existing;
        return key_;
    }
    Result<std::string> fresh = RandomBytes(32);
    if (!fresh) return fresh;
    key_ = std::move(*fresh);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        if (::write(fd, key_.data(), key_.size()) != static_cast<ssize_t>(key_.size()))
            Debug::LogError("Preference key file '" + path.string() + "' could not be written");
        ::fsync(fd);
        ::close(fd);
    } else {
        Debug::LogError("Preference key file '" + path.string() + "' could not be created");
    }
    return key_;
}

Result<std::string> Preferences::Seal(const std::string& plain) {
    const Result<std::string> key = Key();
    if (!key) return key;
    const Result<std::string> nonce = RandomBytes(kNonceSize);
    if (!nonce) return nonce;
    std::string cipher(plain.size(), '\0');
    unsigned char tag[kTagSize];
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return Fail("no cipher context");
    int len = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key->data()),
                           reinterpret_cast<const unsigned char*>(nonce->data())) != 1)
        return Fail("the cipher cannot start");
    if (!plain.empty() && EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &len,
                                            reinterpret_cast<const unsigned char*>(plain.data()),
                                            static_cast<int>(plain.size())) != 1)
        return Fail("encryption failed");
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()) + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1)
        return Fail("encryption failed");
    std::string blob = *nonce;
    blob += cipher;
    blob.append(reinterpret_cast<char*>(tag), kTagSize);
    return kSealedPrefix + Base64(blob);
}

Result<std::string> Preferences::Unseal(const std::string& sealed) {
    const std::string prefix = kSealedPrefix;
    if (sealed.rfind(prefix, 0) != 0) return Fail("not sealed");
    std::optional<std::string> blob = Unbase64(sealed.substr(prefix.size()));
    if (!blob || blob->size() < kNonceSize + kTagSize) return Fail("not a sealed value");
    const Result<std::string> key = Key();
    if (!key) return key;
    const auto* bytes = reinterpret_cast<const unsigned char*>(blob->data());
    const int cipherLen = static_cast<int>(blob->size()) - kNonceSize - kTagSize;
    std::string plain(static_cast<std::size_t>(cipherLen), '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return Fail("no cipher context");
    int len = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key->data()), bytes) != 1)
        return Fail("the cipher cannot start");
    if (cipherLen > 0 && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                                           bytes + kNonceSize, cipherLen) != 1)
        return Fail("decryption failed");
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                            const_cast<unsigned char*>(bytes + kNonceSize + cipherLen)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) != 1)
        return Fail("the value was altered or sealed under another key");
    return plain;
}

namespace PlayerPrefs {
namespace {
Preferences& Prefs() {
    return Runtime::Current()->Prefs();
}
}  // namespace
int GetInt(const std::string& key, int defaultValue) {
    return Prefs().GetInt(key).value_or(defaultValue);
}
void SetInt(const std::string& key, int value) {
    Prefs().SetInt(key, value);
}
std::string GetString(const std::string& key, const std::string& defaultValue) {
    return Prefs().GetString(key).value_or(defaultValue);
}
void SetString(const std::string& key, const std::string& value) {
    Prefs().SetString(key, value);
}
bool HasKey(const std::string& key) {
    return Prefs().Has(key);
}
void DeleteKey(const std::string& key) {
    Prefs().Delete(key);
}
void Protect(const std::string& key) {
    Prefs().Protect(key);
}
}  // namespace PlayerPrefs

}  // namespace Engine
