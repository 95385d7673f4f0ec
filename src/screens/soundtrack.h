#pragma once
// Picks the music: the menu's track behind the main menu, the play track in the game scene
// (crossfaded when the scene changes), ducked while the power-up banner or the game-over choices
// are up. Lives on an object kept across scene loads.
#include <string_view>

#include "platform/engine.h"

namespace Calvora::Trundlo {

inline constexpr std::string_view kMenuMusic = "MenuMusic";
inline constexpr std::string_view kPlayMusic = "PlayMusic";

class Soundtrack : public Engine::Component {
public:
    void Update() override;
};

}  // namespace Calvora::Trundlo
