#pragma once
// The game's sounds: every sound group and the two soundtracks, all synthesised.
#include <string_view>
#include <vector>

namespace Calvora::Scenes {

// Defines every group and track with the audio manager.
void DefineSounds();

// The names of the groups DefineSounds defines, the engine and form loops first.
const std::vector<std::string_view>& SoundGroups();

}  // namespace Calvora::Scenes
