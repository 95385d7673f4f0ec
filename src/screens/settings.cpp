/*
 * Keeps one process-wide copy of the player's settings and passes it on to the preferences, the
 * audio and the window. Values go through Clamped on their way into that copy, so readers see
 * percents from 0 to 100. LoadSettings only fills the copy; ApplySettings has to follow before a
 * loaded value is heard or seen.
 */
#include "screens/settings.h"

#include <algorithm>
#include <utility>

#include "platform/audio.h"
#include "platform/prefs.h"

namespace Calvora::Trundlo {

namespace {
struct State {
    GameSettings current;
    Display display;
};
State& S() {
    static State state;
    return state;
}

int Percent(int value) {
    return std::clamp(value, 0, 100);
}
}  // namespace

GameSettings Clamped(GameSettings s) {
    s.musicVolume = Percent(s.musicVolume);
    s.effectsVolume = Percent(s.effectsVolume);
    s.autopilotSkill = Percent(s.autopilotSkill);
    return s;
}

const GameSettings& LoadSettings() {
    using Engine::PlayerPrefs::GetInt;
    const GameSettings defaults;
    GameSettings s;
    s.musicVolume = GetInt(kMusicVolumeKey, defaults.musicVolume);
    s.effectsVolume = GetInt(kEffectsVolumeKey, defaults.effectsVolume);
    // Switches are stored as whole numbers; 0 is off and anything else reads as on.
    s.muted = GetInt(kMutedKey, defaults.muted ? 1 : 0) != 0;
    s.fullscreen = GetInt(kFullscreenKey, defaults.fullscreen ? 1 : 0) != 0;
    s.autopilotSkill = GetInt(kAutopilotSkillKey, defaults.autopilotSkill);
    S().current = Clamped(s);
    return S().current;
}

const GameSettings& CurrentSettings() {
    return S().current;
}

void ChangeSettings(const GameSettings& settings) {
    using Engine::PlayerPrefs::SetInt;
    // The same clamped values go to memory and to the preferences: a volume of 110 is kept and
    // stored as 100.
    const GameSettings s = Clamped(settings);
    S().current = s;
    SetInt(kMusicVolumeKey, s.musicVolume);
    SetInt(kEffectsVolumeKey, s.effectsVolume);
    SetInt(kMutedKey, s.muted ? 1 : 0);
    SetInt(kFullscreenKey, s.fullscreen ? 1 : 0);
    SetInt(kAutopilotSkillKey, s.autopilotSkill);
    ApplySettings();
}

void OverrideSettings(const GameSettings& settings) {
    S().current = Clamped(settings);
    ApplySettings();
}

void ApplySettings() {
    const GameSettings& s = S().current;
    Engine::Audio::SetMusicVolume(static_cast<float>(s.musicVolume) / 100.0f);
    Engine::Audio::SetEffectsVolume(static_cast<float>(s.effectsVolume) / 100.0f);
    Engine::Audio::SetMuted(s.muted);
    const Display& d = S().display;
    // Both callbacks are needed, and the window is touched only when its state differs, so a
    // volume change never sets fullscreen again.
    if (d.setFullscreen && d.isFullscreen && d.isFullscreen() != s.fullscreen) d.setFullscreen(s.fullscreen);
}

void SetDisplay(Display display) {
    S().display = std::move(display);
}

void FollowDisplay() {
    const Display& d = S().display;
    if (!d.isFullscreen) return;
    const bool fullscreen = d.isFullscreen();
    // Equal states end here, so the preferences are written only after a real change. Past this
    // point ApplySettings finds the window already matching.
    if (fullscreen == S().current.fullscreen) return;
    GameSettings s = S().current;
    s.fullscreen = fullscreen;
    ChangeSettings(s);
}

}  // namespace Calvora::Trundlo
