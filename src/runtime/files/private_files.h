#pragma once
// Files that hold keys and credentials, and the folders they live in. A write leaves the old file or
// the new one, whole, even when the process is killed halfway: the bytes go to a 0600 temp file
// beside the target, are synced, renamed over it, and the folder is synced so the rename lasts.
#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace Engine::PrivateFiles {

// Creates the folder and any missing parents with mode 0700. A folder that exists keeps its mode
// (a shared folder such as /tmp keeps 1777 and its sticky bit).
Status MakeFolders(const std::filesystem::path& folder);

// Replaces (or creates) `file` with `bytes`, mode 0600.
Status Write(const std::filesystem::path& file, std::string_view bytes);

enum class NewFile { Written, AlreadyThere };
// Like Write, but only when no file is there yet; another process that got there first wins and
// its file is kept (AlreadyThere).
Result<NewFile> WriteNew(const std::filesystem::path& file, std::string_view bytes);

// Removes the temp files that a write killed before its rename left beside `file`.
void RemoveLeftovers(const std::filesystem::path& file);

// A secret file that others may read or write is made 0600, with a warning naming it.
void Tighten(const std::filesystem::path& file);

// A name beside `file` for keeping it aside: "<file>.<label>-<unix time>", with a counter added
// when that is taken.
std::filesystem::path AsideName(const std::filesystem::path& file, std::string_view label);

}  // namespace Engine::PrivateFiles
