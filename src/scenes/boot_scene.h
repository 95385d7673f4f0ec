#pragma once
// The "Boot" scene: makes what lives for the whole process (the wallet's settings and client, the
// services bridge, the ads client and the ad manager, the main menu), then loads "Empty" behind the menu.
#include <cstdint>
#include <string>
#include <vector>

#include "wallet/zinnets_config.h"

namespace Calvora::Scenes {

struct BootOptions {
    ZinnetsSDK::ZinnetsConfig wallet;
    std::string titleId = "trundlo";
    bool deauthorizeByDefault = false;
};

// Registers "Boot" with these settings (the game's other scenes come from RegisterScenes).
void RegisterBootScene(const BootOptions& options);

}  // namespace Calvora::Scenes
