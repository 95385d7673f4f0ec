#pragma once
// Preferences on SQLite: one file, each write its own transaction. Protected keys are sealed with
// AES-256-GCM under a key kept in a separate 0600 file. A key file that is missing or cannot be
// read is never replaced while values it sealed exist: the damaged file and those values are kept
// aside, and putting the key back brings them back on the next start.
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
    // True while sealed values are kept aside because no key at hand opens them.
    bool HasValuesKeptAside() const { return valuesKeptAside_; }

    const std::filesystem::path& File() const { return file_; }
    static constexpr const char* kFileName = "prefs.db";
    static constexpr const char* kKeyFileName = "prefs.key";

private:
    Result<Sql::Database> OpenFile();
    void MoveAside(const std::string& reason);
    void LoadKey();
    struct SealedSort {
        int sealed = 0;  // sealed values found, in use and aside
        int opened = 0;  // of those, the ones the key opens
        int movedAside = 0;
        int broughtBack = 0;
        int keptAside = 0;  // aside after the sort
    };
    // Counts what `key` opens; unless `apply` is false, moves the sealed values it does not open
    // aside and brings back the ones kept aside that it opens.
    SealedSort SortSealedValues(const std::string& key, bool apply);
    Result<std::string> Seal(const std::string& plain);
    Result<std::string> Unseal(const std::string& sealed);
    Result<std::string> Key();

    std::filesystem::path folder_;
    std::filesystem::path file_;
    std::optional<Sql::Database> db_;
    std::set<std::string> protected_;
    std::string key_;
    bool valuesKeptAside_ = false;
};

}  // namespace Engine
