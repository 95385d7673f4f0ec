/*
 * Opens SQLite connections and runs SQL on them, turning a failed open, exec or prepare into an
 * Error that carries the SQLite code. Both public factories end in Open, and the raw handle then
 * belongs to one Database until it is moved or closed. Transaction sends its statements through
 * Exec on a Database it only refers to, so that object must outlive it.
 */
#include "runtime/sql/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace Engine::Sql {

Database Database::Open(const std::string& name) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error, which is why OpenPrivateFile creates
    // it first.
    const int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails; its message is copied here
        // because the close below frees it.
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw Error("cannot open " + name + ": " + message, rc);
    }
    return Database(db);
}

Database Database::OpenPrivateFile(const std::filesystem::path& file) {
    // The mode given here applies only to a new file and is cut by the umask; the fchmod also
    // covers a file that already existed.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw Error("cannot create " + file.string() + ": " + std::strerror(errno), SQLITE_CANTOPEN);
    ::fchmod(fd, 0600);
    ::close(fd);
    return Open(file.string());
}

Database Database::InMemory() {
    return Open(":memory:");
}

Database::~Database() {
    // Statements have to be destroyed first, since sqlite3_close refuses a connection that still
    // has unfinalized ones.
    sqlite3_close(db_);
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        sqlite3_close(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

void Database::SetBusyTimeout(std::chrono::milliseconds timeout) {
    sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
}

void Database::Exec(std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    const std::string text(sql);
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw Error("SQL failed: " + message, rc);
    }
}

Statement Database::Prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    // The length is passed, so no terminator is needed. With no tail pointer, SQL after the first
    // statement is ignored.
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw Error(std::string("SQL prepare failed: ") + sqlite3_errmsg(db_), rc);
    }
    return Statement(db_, stmt);
}

int Database::Changes() const {
    return sqlite3_changes(db_);
}

bool Database::IntegrityOk() {
    Statement check = Prepare("PRAGMA quick_check");
    return check.Step() && check.Text(0) == "ok";
}

Transaction::Transaction(Database& db) : db_(db) {
    // Takes the write lock now, so a busy database fails here and not halfway through. If this
    // throws, the destructor does not run and no ROLLBACK is sent.
    db_.Exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (done_) return;
    try {
        db_.Exec("ROLLBACK");
    } catch (const Error&) {
        // A failed statement may already have ended the transaction; nothing is left to undo.
    }
}

void Transaction::Commit() {
    db_.Exec("COMMIT");
    // Reached only when COMMIT succeeded; if it threw, the destructor still rolls back.
    done_ = true;
}

}  // namespace Engine::Sql
