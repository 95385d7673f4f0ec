#pragma once
// A prepared SQLite statement: bind by 1-based index, step through rows, read columns by 0-based
// index. Failures throw Sql::Error (see database.h).
#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace Engine::Sql {

class Error : public std::runtime_error {
public:
    Error(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
    // The SQLite result code (SQLITE_CONSTRAINT, SQLITE_BUSY, ...).
    int Code() const { return code_; }

private:
    int code_;
};

class Statement {
public:
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    template <std::integral I>
    Statement& Bind(int index, I value) {
        return BindInteger(index, static_cast<std::int64_t>(value));
    }
    Statement& BindNull(int index);
    // An empty text binds NULL, for optional unique columns.
    Statement& BindOrNull(int index, std::string_view text);

    // True while a row is available, false after the last one.
    [[nodiscard]] bool Step();
    // Steps to the end, for statements that return no rows.
    void Run();

    [[nodiscard]] std::string Text(int column) const;
    [[nodiscard]] std::int64_t Int(int column) const;
    [[nodiscard]] bool IsNull(int column) const;

private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Statement& BindInteger(int index, std::int64_t value);
    void Check(int rc, const char* what);

    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

}  // namespace Engine::Sql
