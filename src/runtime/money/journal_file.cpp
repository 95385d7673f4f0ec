/*
 * Keeps a lasting record of money operations in an SQLite table, one row per key. Open inserts a
 * row or finds the one already there, Update moves it on while its outcome is empty, and Close
 * sets the outcome, after which neither Update nor Close changes it. Database work after
 * construction passes through Try, which turns an Sql::Error into a logged false. The MoneyJournal
 * functions forward to a journal owned by the current runtime and opened on first use.
 */
#include "runtime/money/journal_file.h"

#include <chrono>

#include "platform/log.h"
#include "runtime/money/durable_file.h"
#include "runtime/runtime.h"

namespace Engine {

namespace {

// The UNIQUE key is what Open's ON CONFLICT clause relies on, and an empty outcome marks an open
// entry. An existing table is left as it is, so a column added here does not reach older files.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS entries (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    key TEXT NOT NULL UNIQUE,
    kind TEXT NOT NULL,
    product TEXT NOT NULL,
    amount INTEGER NOT NULL,
    step TEXT NOT NULL,
    instance TEXT NOT NULL DEFAULT '',
    tx TEXT NOT NULL DEFAULT '',
    data TEXT NOT NULL DEFAULT '',
    outcome TEXT NOT NULL DEFAULT '',
    opened INTEGER NOT NULL,
    closed INTEGER NOT NULL DEFAULT 0);
)sql";

// Read takes these columns by position, 0 to 10, so both must change together. The trailing space
// lets callers append a WHERE or ORDER BY clause.
constexpr const char* kColumns =
    "SELECT key, kind, product, amount, step, instance, tx, data, outcome, opened, closed FROM entries ";

// Whole seconds of the wall clock, which can be set back; entries are therefore listed by seq, not
// by time.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The statement must stand on a row, that is, its last Step() returned true.
MoneyJournal::Entry Read(const Sql::Statement& s) {
    return {.key = s.Text(0),
            .kind = s.Text(1),
            .product = s.Text(2),
            .amount = s.Int(3),
            .step = s.Text(4),
            .instance = s.Text(5),
            .tx = s.Text(6),
            .data = s.Text(7),
            .outcome = s.Text(8),
            .opened = s.Int(9),
            .closed = s.Int(10)};
}

// The live runtime's journal, made on first use.
struct JournalHost final : FrameSystem {
    // A journal that fails to open is still kept: the reason is logged once here, and later calls
    // return false, nothing or an empty list.
    explicit JournalHost(Runtime& runtime) : file(runtime.Config().dataDir) {
        if (!file.Usable()) Debug::LogError("Money journal unavailable: " + file.OpenError());
    }
    JournalFile file;
};

JournalFile& Live() {
    return Runtime::Current()->OwnedSystem<JournalHost>().file;
}

}  // namespace

// An Sql::Error does not leave the constructor; db_ stays empty and the message is held for
// OpenError().
JournalFile::JournalFile(const std::filesystem::path& folder) {
    try {
        db_ = Sql::OpenDurable(folder, kFileName, kSchema);
    } catch (const Sql::Error& e) {
        error_ = e.what();
    }
}

JournalFile::~JournalFile() = default;

template <class F>
bool JournalFile::Try(const char* what, F write) {
    // No log line here, as the reason for a missing database is already in error_.
    if (!db_) return false;
    try {
        return write(*db_);
    } catch (const Sql::Error& e) {
        Debug::LogError(std::string("Money journal: ") + what + ": " + e.what());
        return false;
    }
}

// Repeating a call with the same key is harmless: after an entry of 500 is stored, opening that
// key with 700 returns the stored 500. Callers learn from the returned step and outcome how far an
// earlier attempt got. Nothing is returned when the write or the read back fails.
std::optional<MoneyJournal::Entry> JournalFile::Open(const MoneyJournal::Entry& entry) {
    const bool written = Try("opening an entry", [&](Sql::Database& db) {
        db.Prepare(
              "INSERT INTO entries (key, kind, product, amount, step, instance, tx, data, opened) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (key) DO NOTHING")
            .Bind(1, entry.key)
            .Bind(2, entry.kind)
            .Bind(3, entry.product)
            .Bind(4, entry.amount)
            .Bind(5, entry.step)
            .Bind(6, entry.instance)
            .Bind(7, entry.tx)
            .Bind(8, entry.data)
            .Bind(9, Now())
            .Run();
        return true;
    });
    if (!written) return std::nullopt;
    return Find(entry.key);
}

// Only the step, instance, tx and data move; kind, product and amount stay as first written.
bool JournalFile::Update(const MoneyJournal::Entry& entry) {
    return Try("moving an entry on", [&](Sql::Database& db) {
        db.Prepare(
              "UPDATE entries SET step = ?, instance = ?, tx = ?, data = ? WHERE key = ? AND outcome = ''")
            .Bind(1, entry.step)
            .Bind(2, entry.instance)
            .Bind(3, entry.tx)
            .Bind(4, entry.data)
            .Bind(5, entry.key)
            .Run();
        // An unknown key or an already closed entry matches no row and gives false.
        return db.Changes() == 1;
    });
}

bool JournalFile::Close(const std::string& key, const std::string& outcome) {
    return Try("closing an entry", [&](Sql::Database& db) {
        db.Prepare("UPDATE entries SET outcome = ?, closed = ? WHERE key = ? AND outcome = ''")
            .Bind(1, outcome.empty() ? std::string("closed") : outcome)
            .Bind(2, Now())
            .Bind(3, key)
            .Run();
        return db.Changes() == 1;
    });
}

// Nothing is returned both for an unknown key and for a failed read; only the latter is logged.
std::optional<MoneyJournal::Entry> JournalFile::Find(const std::string& key) {
    std::optional<MoneyJournal::Entry> found;
    Try("reading an entry", [&](Sql::Database& db) {
        Sql::Statement find = db.Prepare(std::string(kColumns) + "WHERE key = ?");
        find.Bind(1, key);
        if (find.Step()) found = Read(find);
        return true;
    });
    return found;
}

// Oldest first. If reading fails part-way, the rows gathered so far are returned.
std::vector<MoneyJournal::Entry> JournalFile::Entries(bool openOnly) {
    std::vector<MoneyJournal::Entry> out;
    Try("reading the entries", [&](Sql::Database& db) {
        Sql::Statement all =
            db.Prepare(std::string(kColumns) + (openOnly ? "WHERE outcome = '' " : "") + "ORDER BY seq");
        while (all.Step()) out.push_back(Read(all));
        return true;
    });
    return out;
}

namespace MoneyJournal {

std::optional<Entry> Open(const Entry& entry) {
    return Live().Open(entry);
}
bool Update(const Entry& entry) {
    return Live().Update(entry);
}
bool Close(const std::string& key, const std::string& outcome) {
    return Live().Close(key, outcome);
}
std::optional<Entry> Find(const std::string& key) {
    return Live().Find(key);
}
std::vector<Entry> Entries(bool openOnly) {
    return Live().Entries(openOnly);
}

}  // namespace MoneyJournal

}  // namespace Engine
