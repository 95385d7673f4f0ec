#include "runtime/preferences.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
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

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    explicit operator bool() const { return stmt != nullptr; }
    void Bind(int i, const std::string& s) {
        sqlite3_bind_text(stmt, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    void Bind(int i, int v) { sqlite3_bind_int(stmt, i, v); }
};
}  // namespace

Preferences::Preferences(const std::filesystem::path& folder) : folder_(folder) {
    if (folder_.empty()) {
        sqlite3_open(":memory:", &db_);
        sqlite3_exec(db_, "CREATE TABLE prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value)", nullptr,
                     nullptr, nullptr);
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    ::chmod(folder_.c_str(), 0700);
    file_ = folder_ / kFileName;
    if (!Open()) {
        MoveAside(db_ ? sqlite3_errmsg(db_) : "cannot be opened");
        if (!Open()) {
            Debug::LogError("Preferences file '" + file_.string() + "' cannot be used (" +
                            (db_ ? std::string(sqlite3_errmsg(db_)) : std::string("cannot be opened")) +
                            "); preferences are kept in memory for this run");
            if (db_) sqlite3_close(db_);
            db_ = nullptr;
            sqlite3_open(":memory:", &db_);
            sqlite3_exec(db_, "CREATE TABLE prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value)",
                         nullptr, nullptr, nullptr);
        }
    }
}

Preferences::~Preferences() {
    if (db_) sqlite3_close(db_);
}

bool Preferences::Open() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    // Create the file ourselves so it is never readable by others, not even for a moment.
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    ::close(fd);
    if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
    sqlite3_busy_timeout(db_, 2000);
    if (sqlite3_exec(db_,
                     "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value)",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    Statement check(db_, "PRAGMA quick_check");
    if (!check || sqlite3_step(check.stmt) != SQLITE_ROW) return false;
    const char* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.stmt, 0));
    return verdict && std::string(verdict) == "ok";
}

void Preferences::MoveAside(const std::string& reason) {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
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
    Statement s(db_, "SELECT value FROM prefs WHERE key = ?1 AND kind = 0");
    s.Bind(1, key);
    if (s && sqlite3_step(s.stmt) == SQLITE_ROW) return sqlite3_column_int(s.stmt, 0);
    return std::nullopt;
}

std::optional<std::string> Preferences::GetString(const std::string& key) {
    Statement s(db_, "SELECT value FROM prefs WHERE key = ?1 AND kind = 1");
    s.Bind(1, key);
    if (!s || sqlite3_step(s.stmt) != SQLITE_ROW) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
    std::string value = text ? std::string(text, sqlite3_column_bytes(s.stmt, 0)) : std::string();
    if (!IsProtected(key)) return value;
    std::optional<std::string> plain = Unseal(value);
    if (!plain) {
        Debug::LogWarning("Preference '" + key + "' cannot be decrypted; it reads as absent");
        return std::nullopt;
    }
    Logging::AddSecret(*plain);
    return plain;
}

void Preferences::SetInt(const std::string& key, int value) {
    Statement s(db_, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, 0, ?2)");
    s.Bind(1, key);
    s.Bind(2, value);
    if (!s || sqlite3_step(s.stmt) != SQLITE_DONE)
        Debug::LogError("Preference '" + key + "' was not saved: " + sqlite3_errmsg(db_));
}

void Preferences::SetString(const std::string& key, const std::string& value) {
    std::string stored = value;
    if (IsProtected(key)) {
        Logging::AddSecret(value);
        stored = Seal(value);
    }
    Statement s(db_, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, 1, ?2)");
    s.Bind(1, key);
    s.Bind(2, stored);
    if (!s || sqlite3_step(s.stmt) != SQLITE_DONE)
        Debug::LogError("Preference '" + key + "' was not saved: " + sqlite3_errmsg(db_));
}

bool Preferences::Has(const std::string& key) {
    Statement s(db_, "SELECT 1 FROM prefs WHERE key = ?1");
    s.Bind(1, key);
    return s && sqlite3_step(s.stmt) == SQLITE_ROW;
}

void Preferences::Delete(const std::string& key) {
    Statement s(db_, "DELETE FROM prefs WHERE key = ?1");
    s.Bind(1, key);
    if (!s || sqlite3_step(s.stmt) != SQLITE_DONE)
        Debug::LogError("Preference '" + key + "' was not deleted: " + sqlite3_errmsg(db_));
}

void Preferences::Protect(const std::string& key) {
    protected_.insert(key);
}

const std::string& Preferences::Key() {
    if (!key_.empty()) return key_;
    if (folder_.empty()) {
        key_.resize(32);
        RAND_bytes(reinterpret_cast<unsigned char*>(key_.data()), 32);
        return key_;
    }
    const std::filesystem::path path = folder_ / kKeyFileName;
    std::ifstream in(path, std::ios::binary);
    std::string existing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (existing.size() == 32) {
        key_ = existing;
        return key_;
    }
    key_.resize(32);
    RAND_bytes(reinterpret_cast<unsigned char*>(key_.data()), 32);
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

std::string Preferences::Seal(const std::string& plain) {
    const std::string& key = Key();
    unsigned char nonce[kNonceSize];
    RAND_bytes(nonce, kNonceSize);
    std::string cipher(plain.size(), '\0');
    unsigned char tag[kTagSize];
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       nonce);
    if (!plain.empty())
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, nullptr, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag);
    EVP_CIPHER_CTX_free(ctx);
    std::string blob(reinterpret_cast<char*>(nonce), kNonceSize);
    blob += cipher;
    blob.append(reinterpret_cast<char*>(tag), kTagSize);
    return kSealedPrefix + Base64(blob);
}

std::optional<std::string> Preferences::Unseal(const std::string& sealed) {
    const std::string prefix = kSealedPrefix;
    if (sealed.rfind(prefix, 0) != 0) return std::nullopt;
    std::optional<std::string> blob = Unbase64(sealed.substr(prefix.size()));
    if (!blob || blob->size() < kNonceSize + kTagSize) return std::nullopt;
    const std::string& key = Key();
    const auto* bytes = reinterpret_cast<const unsigned char*>(blob->data());
    const int cipherLen = static_cast<int>(blob->size()) - kNonceSize - kTagSize;
    std::string plain(static_cast<std::size_t>(cipherLen), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       bytes);
    if (cipherLen > 0)
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, bytes + kNonceSize,
                          cipherLen);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize,
                        const_cast<unsigned char*>(bytes + kNonceSize + cipherLen));
    const bool ok = EVP_DecryptFinal_ex(ctx, nullptr, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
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
