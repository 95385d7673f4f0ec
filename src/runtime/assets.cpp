/*
 * Finds the directory holding the game's data and builds paths into it. The first Dir() call
 * searches around the running executable and keeps the result, unless SetDir has already chosen
 * one; SetDir can also replace it later.
 */
#include "platform/assets.h"

#include <optional>
#include <system_error>

namespace Engine::Assets {

namespace {

std::optional<std::filesystem::path>& Chosen() {
    static std::optional<std::filesystem::path> dir;
    return dir;
}

// A failed read gives an empty path, which sends Locate straight to the compiled-in directory.
std::filesystem::path RunningExecutable() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

}  // namespace

bool IsAssetsDir(const std::filesystem::path& dir) {
    std::error_code ec;
    return !dir.empty() && std::filesystem::is_regular_file(dir / "game.json", ec);
}

// For /opt/game/bin/app this tries /opt/game/bin/assets, then /opt/game/share/trundlo. The final
// fallback is returned without checking for game.json.
std::filesystem::path Locate(const std::filesystem::path& executable) {
    if (!executable.empty()) {
        const std::filesystem::path home = executable.parent_path();
        for (const std::filesystem::path& candidate : {home / "assets", home / ".." / "share" / "trundlo"})
            if (IsAssetsDir(candidate)) return candidate.lexically_normal();
    }
    return TRUNDLO_ASSETS_DIR;
}

const std::filesystem::path& Dir() {
    if (!Chosen()) Chosen() = Locate(RunningExecutable());
    return *Chosen();
}

void SetDir(std::filesystem::path dir) {
    Chosen() = std::move(dir);
}

std::filesystem::path Path(std::string_view name) {
    return Dir() / name;
}

}  // namespace Engine::Assets
