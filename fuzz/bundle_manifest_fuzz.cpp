// A scene bundle's manifest arrives from the network: whatever it says, it either names scenes of
// this build, in order, or fails with a reason; it never makes the loader load anything else.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "platform/scene.h"
#include "screens/bundle_manifest.h"

namespace {
const std::set<std::string> kBuilt = {"Boot", "Empty", "Game"};
}

// The scenes of this build, for the fuzz binary.
namespace Engine::SceneManager {
bool IsRegistered(const std::string& name) {
    return kBuilt.count(name) != 0;
}
}  // namespace Engine::SceneManager

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto scenes = Calvora::Utils::ReadBundleManifest(text);
    if (!scenes) {
        if (scenes.error().rfind("the scene bundle: ", 0) != 0) __builtin_trap();
        return 0;
    }
    if (scenes->empty()) __builtin_trap();
    for (const std::string& name : *scenes)
        if (!kBuilt.count(name)) __builtin_trap();
    return 0;
}
