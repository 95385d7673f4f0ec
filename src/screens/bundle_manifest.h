#pragma once
// What a downloaded scene bundle means: its manifest names scenes of this build in load order,
//
//   {"scenes": ["Empty", "Game"]}
//
// and nothing else is loaded from it. The text comes from the network, so every name is checked
// against the scenes this build registered before any is loaded.
#include <string>
#include <vector>

#include "platform/result.h"

namespace Calvora::Utils {

// The scene names in order; fails, naming the path inside the manifest, when it is not of that shape
// or names a scene this build lacks.
Engine::Result<std::vector<std::string>> ReadBundleManifest(const std::string& text);

}  // namespace Calvora::Utils
