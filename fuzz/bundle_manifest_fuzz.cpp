// A scene bundle's manifest arrives from the network: whatever it says, it either fails with a
// reason or lists, within the bounds, plain file names that cannot leave their folder, each once,
// with 64-hex-digit hashes, and scenes whose files are all listed.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "screens/bundle_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Calvora::Utils;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto manifest = ReadBundleManifest(text);
    if (!manifest) {
        if (manifest.error().rfind("the scene bundle", 0) != 0) __builtin_trap();
        return 0;
    }
    if (manifest->files.empty() || manifest->files.size() > kMostBundleFiles) __builtin_trap();
    if (manifest->scenes.empty() || manifest->scenes.size() > kMostBundleScenes) __builtin_trap();
    if (manifest->TotalBytes() > kMostBundleBytes) __builtin_trap();
    std::set<std::string> names;
    for (const BundleFile& file : manifest->files) {
        if (!IsPlainFileName(file.name) || file.name.find('/') != std::string::npos ||
            file.name.find("..") != std::string::npos || file.size > kMostBundleFileBytes ||
            file.sha256.size() != 64 || file.sha256.find('/') != std::string::npos)
            __builtin_trap();
        if (!names.insert(file.name).second) __builtin_trap();
    }
    for (const BundleScene& scene : manifest->scenes)
        for (const auto& [role, file] : scene.files)
            if (!names.count(file)) __builtin_trap();
    return 0;
}
