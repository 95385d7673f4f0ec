#pragma once
// Scene bundles kept on disk, so a bundle once downloaded loads again without the network:
//
//   <folder>/files/<sha256>           a file of a bundle, named by the hash of its bytes
//   <folder>/manifests/<key>.json     the manifest last loaded whole from an address (key: the first
//                                     16 hex digits of the address's SHA-256)
//
// No name from a bundle becomes a path: files are stored under their hash and manifests under their
// address's. Every read checks the bytes against the hash again, so a damaged cache is a miss, never
// a bad scene.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.h"
#include "screens/bundle_manifest.h"

namespace Calvora::Utils {

class BundleCache {
public:
    explicit BundleCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The file's bytes when the cache holds them whole and unchanged.
    std::optional<std::string> File(const BundleFile& file) const;
    // Keeps bytes already checked against the file's hash.
    Engine::Status Keep(const BundleFile& file, const std::string& bytes) const;

    // The manifest last kept for the address, as its text.
    std::optional<std::string> Manifest(const std::string& url) const;
    // Keeps the manifest of a bundle that loaded whole, then removes files no kept manifest lists.
    Engine::Status KeepManifest(const std::string& url, const std::string& text) const;

private:
    std::filesystem::path FilePath(const BundleFile& file) const;
    std::filesystem::path ManifestPath(const std::string& url) const;
    void RemoveUnlisted() const;

    std::filesystem::path folder_;
};

}  // namespace Calvora::Utils
