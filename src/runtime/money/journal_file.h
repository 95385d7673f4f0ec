#pragma once
// The money journal's file, money.db in the data folder; see platform/money_journal.h. The game
// reaches it through Engine::MoneyJournal, on the live runtime's data folder; tools open it here.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/money_journal.h"
#include "runtime/sql/database.h"

namespace Engine {

class JournalFile {
public:
    // An empty folder keeps the journal in memory.
    explicit JournalFile(const std::filesystem::path& folder);
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    static constexpr const char* kFileName = "money.db";
    bool Usable() const { return db_.has_value(); }
    const std::string& OpenError() const { return error_; }

    std::optional<MoneyJournal::Entry> Open(const MoneyJournal::Entry& entry);
    bool Update(const MoneyJournal::Entry& entry);
    bool Close(const std::string& key, const std::string& outcome);
    std::optional<MoneyJournal::Entry> Find(const std::string& key);
    std::vector<MoneyJournal::Entry> Entries(bool openOnly);

private:
    // False, with the failure logged, when `write` threw.
    template <class F>
    bool Try(const char* what, F write);

    std::optional<Sql::Database> db_;
    std::string error_;
};

}  // namespace Engine
