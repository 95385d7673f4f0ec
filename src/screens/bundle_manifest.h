#pragma once
// What a scene bundle is: a JSON manifest that lists the bundle's files with their sizes and SHA-256
// hashes, and the scenes made from them,
//
//   {"bundle": "night-street",
//    "scenes": [{"name": "NightStreet", "world": "world.json"}],
//    "files": [{"name": "world.json", "size": 31337, "sha256": "9f86d0..."}]}
//
// A scene entry's other members name the files its builder reads, by role ("world"). The files sit
// beside the manifest on its server. Everything here comes from the network, so the manifest is
// bounded in size and counts, file names are plain names (no folders, no "..", nothing that could
// leave the folder they are kept in).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace Calvora::Utils {

// Manifests are read only within this bound (from the network and from the cache).
inline constexpr std::size_t kMostManifestBytes = 64u << 10;
inline constexpr std::size_t kMostBundleFiles = 32;
inline constexpr std::size_t kMostBundleScenes = 8;
inline constexpr std::size_t kMostBundleFileBytes = 1u << 20;
inline constexpr std::size_t kMostBundleBytes = 8u << 20;

struct BundleFile {
    std::string name;
    std::size_t size = 0;
    // 64 lower-case hex digits.
    std::string sha256;
};

struct BundleScene {
    std::string name;
    // Role ("world") to the name of a listed file.
    std::map<std::string, std::string> files;
};

struct BundleManifest {
    std::string bundle;
    std::vector<BundleScene> scenes;
    std::vector<BundleFile> files;

    std::size_t TotalBytes() const;
};

// A name that can only mean a file directly inside the folder it is kept in: 1 to 64 of letters,
// digits, '.', '_' and '-', starting with a letter or digit, and not containing "..".
bool IsPlainFileName(std::string_view name);

// The manifest; fails, naming the path inside it, when it is not of that shape, names a file outside
// its folder, lists a file or a scene twice, or passes a bound.
Engine::Result<BundleManifest> ReadBundleManifest(const std::string& text);

}  // namespace Calvora::Utils
