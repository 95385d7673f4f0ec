/*
 * Stores integer and string preferences in an SQL table and seals the strings of protected keys
 * with a key held in a separate file. Construction opens the database, moving an unusable file
 * aside and falling back to memory, then loads the key and sorts the sealed values into those it
 * opens and those kept aside. After that, reads and writes go straight to the table, passing
 * through Unseal or Seal when the key is protected. SQL errors in them are logged and not thrown,
 * so a failed read looks like an absent value. The PlayerPrefs functions at the end forward to the
 * current Runtime's instance.
 */
#include "runtime/preferences.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/log.h"
#include "platform/prefs.h"
#include "runtime/files/private_files.h"
#include "runtime/prefs_seal.h"
#include "runtime/runtime.h"

namespace Engine {

namespace {
// The kind column is 0 for an integer and 1 for a string, and value has no declared type so that
// it can hold either. With key as the primary key, a preference has one row: storing a string
// under a key replaces its integer.
constexpr const char* kTable =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value)";

Sql::Database InMemory() {
    Sql::Database db = Sql::Database::InMemory();
    db.Exec(kTable);
    return db;
}

struct SealedRow {
    std::string key;
    std::string value;
};

// The query must select key and value as its first two columns. Rows are picked by the look of the
// value and not by protected_, since callers can use Protect only after the constructor, where
// this runs. They are copied out, so the tables can be changed afterwards.
std::vector<SealedRow> SealedRows(Sql::Database& db, const char* sql) {
    std::vector<SealedRow> rows;
    Sql::Statement s = db.Prepare(sql);
    while (s.Step()) {
        SealedRow row{s.Text(0), s.Text(1)};
        if (PrefsSeal::LooksSealed(row.value)) rows.push_back(std::move(row));
    }
    return rows;
}
}  // namespace

Preferences::Preferences(const std::filesystem::path& folder) : folder_(folder) {
    // Without a folder nothing touches the disk: no key file is looked for, and a key is made in
    // memory at the first Seal.
    if (folder_.empty()) {
        db_ = InMemory();
        return;
    }
    if (const Status made = PrivateFiles::MakeFolders(folder_); !made)
        Debug::LogError("Preferences folder: " + made.error());
    file_ = folder_ / kFileName;
    PrivateFiles::Tighten(file_);
    Result<Sql::Database> opened = OpenFile();
    // One retry: once the bad file is out of the way, the second open can create a fresh one. If
    // that fails too, this run works in memory.
    if (!opened) {
        MoveAside(opened.error());
        opened = OpenFile();
    }
    if (opened) {
        db_ = std::move(*opened);
    } else {
        Debug::LogError("Preferences file '" + file_.string() + "' cannot be used (" + opened.error() +
                        "); preferences are kept in memory for this run");
        db_ = InMemory();
    }
    // Also runs on the in-memory fallback. That table holds no sealed values, so an intact key
    // file is not mistaken for a wrong one and stays in place.
    LoadKey();
}

Preferences::~Preferences() = default;

Result<Sql::Database> Preferences::OpenFile() {
    try {
        Sql::Database db = Sql::Database::OpenPrivateFile(file_);
        // Set before the first statement, so that a lock held by another process is waited for, up
        // to two seconds, already when the table is created.
        db.SetBusyTimeout(std::chrono::milliseconds(2000));
        db.Exec(kTable);
        if (!db.IntegrityOk()) return Fail("the integrity check failed");
        return db;
    } catch (const Sql::Error& e) {
        return Fail(e.what());
    }
}

void Preferences::MoveAside(const std::string& reason) {
    // Any open connection must go first: Windows can refuse to rename a file that is still in use.
    db_.reset();
    const auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::filesystem::path aside = file_;
    // The time in seconds keeps a later move from landing on the file of an earlier one.
    aside += ".corrupt-" + std::to_string(stamp);
    std::error_code ec;
    std::filesystem::rename(file_, aside, ec);
    // SQLite finds these side files by the database's name. Left behind, they could be applied to
    // the new file that takes over that name.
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
        // The filter on kind makes a string stored under this key read as absent and not be
        // converted to a number.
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
    // The check uses the protection in force now, so Protect has to be called before the read;
    // otherwise the sealed text itself is returned.
    if (!IsProtected(key)) return value;
    Result<std::string> plain = Unseal(value);
    if (!plain) {
        Debug::LogWarning("Preference '" + key + "' cannot be decrypted; it reads as absent");
        return std::nullopt;
    }
    // Handed to the log's list of secrets before the caller gets it, so that it is registered
    // before anyone can log it. SetString does the same before sealing.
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
            // Returning here leaves the row as it was, so the previous value survives a failed
            // seal.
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

// Looks for a row of either kind without unsealing it. A value in sealed_aside does not count, so
// a preference moved there reads as not present.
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

// Touches only the table in use; values kept aside under the same key remain and can still be
// restored later.
void Preferences::Delete(const std::string& key) {
    try {
        db_->Prepare("DELETE FROM prefs WHERE key = ?1").Bind(1, key).Run();
    } catch (const Sql::Error& e) {
        Debug::LogError("Preference '" + key + "' was not deleted: " + e.what());
    }
}

// Affects later calls only: a string already stored in clear is not rewritten. Call it before the
// first SetString for the key.
void Preferences::Protect(const std::string& key) {
    protected_.insert(key);
}

// Works in a fixed order: read the file, test the key without changing anything, sort the values
// with the key that is left, and only then move a damaged file aside and report. The reports need
// the counts from the sort.
void Preferences::LoadKey() {
    const std::filesystem::path keyFile = folder_ / kKeyFileName;
    PrivateFiles::RemoveLeftovers(keyFile);
    PrivateFiles::Tighten(keyFile);
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present, and so does a
    // file whose status cannot be read. Only a definite "not found" is treated as a missing key.
    const bool present =
        std::filesystem::symlink_status(keyFile, ec).type() != std::filesystem::file_type::not_found;
    std::string candidate;
    std::string damage;  // why the file there is no usable key
    if (present) {
        std::ifstream in(keyFile, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad())
            damage = "cannot be read";
        else if (bytes.size() != PrefsSeal::kKeySize)
            damage = bytes.empty() ? "is empty"
                                   : "holds " + std::to_string(bytes.size()) + " bytes, not " +
                                         std::to_string(PrefsSeal::kKeySize);
        else
            candidate = std::move(bytes);
    }
    if (!candidate.empty()) {
        const SealedSort probe = SortSealedValues(candidate, false);
        // A key of the right size may still be the wrong one. With 3 sealed values and none opened
        // it is judged damaged; with 1 opened it is kept and the other 2 go aside. With nothing
        // sealed there is no evidence against it, so it is accepted.
        if (probe.sealed > 0 && probe.opened == 0) {
            damage = "opens none of the values sealed under it";
            candidate.clear();
        }
    }
    const SealedSort sorted = SortSealedValues(candidate, true);
    // Empty when no usable key was found; Key then makes a new one at the first Seal.
    key_ = candidate;
    valuesKeptAside_ = sorted.keptAside > 0;

    std::string keptAt;
    if (present && !damage.empty()) {
        const std::filesystem::path aside = PrivateFiles::AsideName(keyFile, "damaged");
        // Frees the name so that Key can write a new file there. If the rename fails, the old file
        // stays and a new key lasts only for this run.
        std::filesystem::rename(keyFile, aside, ec);
        keptAt = ec ? "; it could not be moved aside (" + ec.message() + ") and is left in place"
                    : "; it is kept as '" + aside.string() + "'";
        // With sealed values present, the error below carries the same details, so this milder
        // report is for the case where nothing was lost.
        if (sorted.sealed == 0)
            Debug::LogWarning("Preference key file '" + keyFile.string() + "' " + damage + keptAt +
                              "; nothing was sealed under it");
    }
    if (sorted.movedAside > 0 || (valuesKeptAside_ && (!present || !damage.empty()))) {
        const std::string why = !present ? "is missing" : damage;
        Debug::LogError("Preference key file '" + keyFile.string() + "' " + why + keptAt + "; " +
                        std::to_string(sorted.keptAside) +
                        " protected values sealed under it are kept aside in '" + file_.string() +
                        "', never replaced; put the key back as '" + keyFile.string() +
                        "' and start again to restore them");
    } else if (valuesKeptAside_) {
        // Reached when the key file is usable and nothing was moved in this run, but values set
        // aside earlier still do not open, for example because a new key was made after the old
        // one was lost. It is reported at each such start.
        Debug::LogError(std::to_string(sorted.keptAside) + " protected values in '" + file_.string() +
                        "' are kept aside: the key file that sealed them is not '" + keyFile.string() +
                        "'; put that key back and start again to restore them");
    }
    // Not part of the chain above: one start can restore some values while others, sealed under
    // another key, stay aside.
    if (sorted.broughtBack > 0)
        Debug::LogWarning("Preference key file '" + keyFile.string() + "' is back: restored " +
                          std::to_string(sorted.broughtBack) + " protected values kept aside");
}

// Tries the key on each sealed value, in use and aside. Those in use that it cannot open go aside;
// those aside that it opens come back. With apply false it only counts, which LoadKey uses to
// judge a key.
Preferences::SealedSort Preferences::SortSealedValues(const std::string& key, bool apply) {
    SealedSort sort;
    try {
        // The primary key covers key and value, so one preference can have several values aside,
        // each sealed under a different key, while an identical pair is kept once.
        db_->Exec(
            "CREATE TABLE IF NOT EXISTS sealed_aside (key TEXT NOT NULL, value TEXT NOT NULL, "
            "moved INTEGER NOT NULL, PRIMARY KEY (key, value))");
        const std::vector<SealedRow> inUse = SealedRows(*db_, "SELECT key, value FROM prefs WHERE kind = 1");
        // Oldest first matters when values come back: if two for the same preference open, the one
        // moved later is written last and stays in use.
        const std::vector<SealedRow> aside =
            SealedRows(*db_, "SELECT key, value FROM sealed_aside ORDER BY moved");
        // These point into inUse and aside, which must stay unchanged until the moves are done.
        std::vector<const SealedRow*> toMove, toBring;
        for (const SealedRow& row : inUse) {
            if (PrefsSeal::Unseal(row.value, key))
                ++sort.opened;
            else
                toMove.push_back(&row);
        }
        for (const SealedRow& row : aside) {
            if (PrefsSeal::Unseal(row.value, key)) {
                ++sort.opened;
                toBring.push_back(&row);
            }
        }
        sort.sealed = static_cast<int>(inUse.size() + aside.size());
        // Counts what is aside once the moves are done, even if apply is false. With 3 in use of
        // which 2 open, and 2 aside of which 1 opens: 2 - 1 + 1 = 2.
        sort.keptAside = static_cast<int>(aside.size() - toBring.size() + toMove.size());
        if (!apply || (toMove.empty() && toBring.empty())) return sort;

        // One transaction: a value is in use or aside, never lost between the two.
        const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        Sql::Transaction transaction(*db_);
        for (const SealedRow* row : toMove) {
            db_->Prepare("INSERT OR REPLACE INTO sealed_aside (key, value, moved) VALUES (?1, ?2, ?3)")
                .Bind(1, row->key)
                .Bind(2, row->value)
                .Bind(3, stamp)
                .Run();
            // Matching the value as well deletes only the row that was copied. One written by
            // another process since the rows were read is left alone.
            db_->Prepare("DELETE FROM prefs WHERE key = ?1 AND kind = 1 AND value = ?2")
                .Bind(1, row->key)
                .Bind(2, row->value)
                .Run();
        }
        for (const SealedRow* row : toBring) {
            db_->Prepare("INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, 1, ?2)")
                .Bind(1, row->key)
                .Bind(2, row->value)
                .Run();
            db_->Prepare("DELETE FROM sealed_aside WHERE key = ?1 AND value = ?2")
                .Bind(1, row->key)
                .Bind(2, row->value)
                .Run();
        }
        transaction.Commit();
        // Set only after the commit, so LoadKey does not report moves that were rolled back.
        sort.movedAside = static_cast<int>(toMove.size());
        sort.broughtBack = static_cast<int>(toBring.size());
        return sort;
    } catch (const Sql::Error& e) {
        Debug::LogError("Preferences: sealed values could not be sorted (" + std::string(e.what()) +
                        "); they stay where they were");
        // Nothing was moved; whatever the key does not open stays unreadable, and counts as aside
        // so no replacement is made for it.
        sort.movedAside = sort.broughtBack = 0;
        // With 5 sealed and 3 opened this gives 2. If the error came before the counting, it is
        // all zeros, and the test in LoadKey does not condemn the key.
        sort.keptAside = sort.sealed - sort.opened;
        return sort;
    }
}

// Called only by Seal, so a run that merely reads creates no key file. The key is made once and
// kept for the rest of the run.
Result<std::string> Preferences::Key() {
    if (!key_.empty()) return key_;
    Result<std::string> fresh = PrefsSeal::NewKey();
    if (!fresh) return fresh;
    // Taken into use before it is written, so sealing works in this run even if the file cannot be
    // stored.
    key_ = std::move(*fresh);
    if (folder_.empty()) return key_;
    // Only where no key file is: a file there, even a damaged one, is never replaced.
    const std::filesystem::path path = folder_ / kKeyFileName;
    const Result<PrivateFiles::NewFile> written = PrivateFiles::WriteNew(path, key_);
    if (!written)
        Debug::LogError("Preference key file: " + written.error() +
                        "; values sealed in this run will not open after it");
    else if (*written == PrivateFiles::NewFile::AlreadyThere)
        Debug::LogError("Preference key file '" + path.string() +
                        "' appeared meanwhile and is left alone; values sealed in this run will not "
                        "open after it");
    return key_;
}

Result<std::string> Preferences::Seal(const std::string& plain) {
    Result<std::string> key = Key();
    if (!key) return key;
    return PrefsSeal::Seal(plain, *key);
}

Result<std::string> Preferences::Unseal(const std::string& sealed) {
    // Reading never makes a key: a value no key opens reads as absent and stays as it is.
    return PrefsSeal::Unseal(sealed, key_);
}

namespace PlayerPrefs {
namespace {
// A Runtime must be current whenever a PlayerPrefs function is called: the pointer is dereferenced
// without a check.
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
// The default stands for an absent key, a stored integer, a failed read and a protected value that
// does not open; the caller cannot tell them apart.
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
bool HasValuesKeptAside() {
    return Prefs().HasValuesKeptAside();
}
}  // namespace PlayerPrefs

}  // namespace Engine
