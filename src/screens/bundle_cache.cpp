/*
 * Stores bundle files and manifests on disk and reads them back, deriving each path from a digest.
 * A file is looked up by the hash its manifest entry declares, so two bundles that list the same
 * content share one stored copy. Manifests decide what stays: keeping one triggers a sweep that
 * deletes stored files no readable manifest lists.
 */
#include "screens/bundle_cache.h"

#include <set>
#include <system_error>

#include "platform/digest.h"
#include "platform/files.h"

namespace Calvora::Utils {

std::filesystem::path BundleCache::FilePath(const BundleFile& file) const {
    // The manifest reader accepts only 64 hex digits here.
    return folder_ / "files" / file.sha256;
}

std::filesystem::path BundleCache::ManifestPath(const std::string& url) const {
    return folder_ / "manifests" / (Engine::Digest::Sha256Hex(url).substr(0, 16) + ".json");
}

std::optional<std::string> BundleCache::File(const BundleFile& file) const {
    auto bytes = Engine::Files::ReadWhole(FilePath(file), kMostBundleFileBytes);
    // The cheap size comparison comes first, so a truncated file is turned down without hashing
    // it.
    if (!bytes || bytes->size() != file.size || Engine::Digest::Sha256Hex(*bytes) != file.sha256)
        return std::nullopt;
    return std::move(*bytes);
}

Engine::Status BundleCache::Keep(const BundleFile& file, const std::string& bytes) const {
    return Engine::Files::WriteWhole(FilePath(file), bytes);
}

std::optional<std::string> BundleCache::Manifest(const std::string& url) const {
    auto text = Engine::Files::ReadWhole(ManifestPath(url), kMostManifestBytes);
    if (!text) return std::nullopt;
    return std::move(*text);
}

Engine::Status BundleCache::KeepManifest(const std::string& url, const std::string& text) const {
    // The manifest must be on disk before the sweep, which would otherwise delete the files just
    // kept for it. A failed write returns early and removes nothing.
    if (auto written = Engine::Files::WriteWhole(ManifestPath(url), text); !written) return written;
    RemoveUnlisted();
    return {};
}

void BundleCache::RemoveUnlisted() const {
    std::set<std::string> listed;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "manifests", ec)) {
        auto text = Engine::Files::ReadWhole(entry.path(), kMostManifestBytes);
        if (!text) continue;
        auto manifest = ReadBundleManifest(*text);
        // An unreadable or refused manifest protects no files.
        if (!manifest) continue;
        for (const BundleFile& file : manifest->files) listed.insert(file.sha256);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "files", ec)) {
        const std::string name = entry.path().filename().string();
        if (listed.count(name)) continue;
        std::error_code removeError;
        std::filesystem::remove(entry.path(), removeError);
    }
}

}  // namespace Calvora::Utils
