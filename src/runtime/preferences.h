#pragma once
// Preferences on SQLite: one file, each write its own transaction. Protected keys are sealed with
// AES-256-GCM under a key kept in a separate 0600 file.
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "platform/result.h"
#include "runtime/sql/database.h"

namespace Engine {

class Preferences {
public:
    // An empty folder keeps everything in memory.
    explicit Preferences(const std::filesystem::path& folder);
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    std::optional<int> GetInt(const std::string& key);
    std::optional<std::string> GetString(const std::string& key);
    void SetInt(const std::string& key, int value);
    void SetString(const std::string& key, const std::string& value);
    bool Has(const std::string& key);
    void Delete(const std::string& key);
    void Protect(const std::string& key);
    bool IsProtected(const std::string& key) const { return protected_.count(key) != 0; }

    const std::filesystem::path& File() const { return file_; }
    static constexpr const char* kFileName = "prefs.db";
    static constexpr const char* kKeyFileName = "prefs.key";

private:
    Result<Sql::Database> OpenFile();
    void MoveAside(const std::string& reason);
    Result<std::string> Seal(const std::string& plain);
    Result<std::string> Unseal(const std::string& sealed);
    Result<std::string> Key();

    std::filesystem::path folder_;
    std::filesystem::path file_;
    std::optional<Sql::Database> db_;
    std::set<std::string> protected_;
    std::string key_;
};

}  // namespace Engine
