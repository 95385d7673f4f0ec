#pragma once
// Where the game's data files (assets/) are read from. A program sets the folder once at start
// (--assets); otherwise it is found beside the program, in an assets/ folder or in the install
// prefix's share/trundlo, and only then in the source tree the build was made from.
#include <filesystem>
#include <string_view>

namespace Engine::Assets {

// The folder in use.
const std::filesystem::path& Dir();
void SetDir(std::filesystem::path dir);
// Dir() / name.
std::filesystem::path Path(std::string_view name);
// The first of <folder of executable>/assets, <folder of executable>/../share/trundlo and the
// build's source assets that holds game.json; the build's source assets when none does.
std::filesystem::path Locate(const std::filesystem::path& executable);
// True when `dir` looks like an assets folder (it holds game.json).
bool IsAssetsDir(const std::filesystem::path& dir);

}  // namespace Engine::Assets
