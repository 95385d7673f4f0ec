/*
 * Wraps one prepared statement: values are bound, Step moves through the rows, and the column
 * readers look at the current row. The statement handle is owned and finalized here, while the
 * connection is only borrowed for its error messages, so it must stay open as long as the
 * statement is used.
 */
#include "runtime/sql/statement.h"

#include <sqlite3.h>

#include <utility>

namespace Engine::Sql {

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

// The source is left with a null handle, which sqlite3_finalize accepts as a no-op.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

void Statement::Check(int rc, const char* what) {
    // The message belongs to the connection's latest call, so it must be read before any other
    // call on it.
    if (rc != SQLITE_OK) throw Error(std::string("SQL ") + what + " failed: " + sqlite3_errmsg(db_), rc);
}

Statement& Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before Step.
    Check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT),
          "bind");
    return *this;
}

Statement& Statement::BindInteger(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(stmt_, index, value), "bind");
    return *this;
}

Statement& Statement::BindNull(int index) {
    Check(sqlite3_bind_null(stmt_, index), "bind");
    return *this;
}

Statement& Statement::BindOrNull(int index, std::string_view text) {
    return text.empty() ? BindNull(index) : Bind(index, text);
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw Error(std::string("SQL step failed: ") + sqlite3_errmsg(db_), rc);
}

void Statement::Run() {
    while (Step()) {
    }
}

std::string Statement::Text(int column) const {
    // NULL comes back as a null pointer and turns into an empty string. The byte count is asked
    // for after the text, because fetching the text may convert the value and change its size.
    const auto* text = sqlite3_column_text(stmt_, column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t Statement::Int(int column) const {
    // NULL reads as 0 here; IsNull tells the two apart.
    return sqlite3_column_int64(stmt_, column);
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

}  // namespace Engine::Sql
