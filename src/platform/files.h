#pragma once
// Whole files of the game's own data folder (downloaded content it keeps): read with a bound on
// their size, written so that a process killed halfway leaves the old file or the new one.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace Engine::Files {

// The file's bytes; fails when it is missing, unreadable or larger than maxBytes.
Result<std::string> ReadWhole(const std::filesystem::path& file, std::size_t maxBytes);
// Replaces (or creates) the file, making its folder (mode 0700) when missing.
Status WriteWhole(const std::filesystem::path& file, std::string_view bytes);

}  // namespace Engine::Files
