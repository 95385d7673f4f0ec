#pragma once
// Opens the database of a money record: a private file (0600; a folder made for it is 0700) whose every commit
// is on disk before it returns, with `schema` applied; in memory for an empty folder. Throws
// Sql::Error when it cannot be opened.
#include <filesystem>
#include <string_view>

#include "runtime/sql/database.h"

namespace Engine::Sql {

Database OpenDurable(const std::filesystem::path& folder, const char* fileName, std::string_view schema);

}  // namespace Engine::Sql
