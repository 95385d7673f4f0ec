#pragma once
// The one SQLite layer: a connection, prepared statements and transactions. Every failure throws
// Sql::Error, so no caller can carry on past a failed prepare, bind or step; each service catches it
// at its own edge and turns it into its failure reply or a log line.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/sql/statement.h"

struct sqlite3;

namespace Engine::Sql {

class Database {
public:
    // The file is made 0600 before SQLite opens it, so it is never readable by others, not even for
    // a moment under a lax umask. Throws Error when it cannot be created or opened.
    static Database OpenPrivateFile(const std::filesystem::path& file);
    static Database InMemory();

    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // How long a statement waits for another connection's lock before failing.
    void SetBusyTimeout(std::chrono::milliseconds timeout);
    // Runs one or more statements that take no parameters (schema, pragmas).
    void Exec(std::string_view sql);
    [[nodiscard]] Statement Prepare(std::string_view sql);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    [[nodiscard]] int Changes() const;
    // True when a quick integrity check of the file passes.
    [[nodiscard]] bool IntegrityOk();

private:
    explicit Database(sqlite3* db) : db_(db) {}
    static Database Open(const std::string& name);

    sqlite3* db_ = nullptr;
};

// BEGIN IMMEDIATE .. COMMIT. Rolls back unless committed, so an exception, or a return on a refusal,
// leaves nothing half done.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();

private:
    Database& db_;
    bool done_ = false;
};

}  // namespace Engine::Sql
