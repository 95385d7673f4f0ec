#include "runtime/money/durable_file.h"

#include <sys/stat.h>

#include <chrono>
#include <system_error>

namespace Engine::Sql {

Database OpenDurable(const std::filesystem::path& folder, const char* fileName, std::string_view schema) {
    Database db = Database::InMemory();
    if (!folder.empty()) {
        // A folder made here is private; one that exists keeps its mode (it may be shared).
        std::error_code ec;
        if (!std::filesystem::exists(folder, ec) && std::filesystem::create_directories(folder, ec))
            ::chmod(folder.c_str(), 0700);
        db = Database::OpenPrivateFile(folder / fileName);
    }
    db.SetBusyTimeout(std::chrono::milliseconds(2000));
    db.Exec("PRAGMA synchronous = FULL");
    {
        // One transaction, so a first start waits for one disk flush rather than one per table.
        Transaction made(db);
        db.Exec(schema);
        made.Commit();
    }
    return db;
}

}  // namespace Engine::Sql
