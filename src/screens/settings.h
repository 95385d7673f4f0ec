#pragma once
// The player's settings: music and effects volumes, mute, fullscreen and the autopilot's skill for
// attract mode. Kept in the preferences, applied at start and whenever they change.
#include <functional>

namespace Calvora::Trundlo {

struct GameSettings {
    int musicVolume = 60;    // percent
    int effectsVolume = 80;  // percent
    bool muted = false;
    bool fullscreen = false;
    int autopilotSkill = 85;  // percent: how rarely the attract-mode autopilot misjudges
    friend bool operator==(const GameSettings&, const GameSettings&) = default;
};

inline constexpr const char* kMusicVolumeKey = "trundlo-music-volume";
inline constexpr const char* kEffectsVolumeKey = "trundlo-effects-volume";
inline constexpr const char* kMutedKey = "trundlo-muted";
inline constexpr const char* kFullscreenKey = "trundlo-fullscreen";
inline constexpr const char* kAutopilotSkillKey = "trundlo-autopilot-skill";

// Values outside their range are brought into it.
GameSettings Clamped(GameSettings settings);

// Reads the preferences (a missing or bad value: the default) and makes them the current settings.
const GameSettings& LoadSettings();
// The settings in force: the last loaded or changed.
const GameSettings& CurrentSettings();
// Makes these the current settings: stores and applies them.
void ChangeSettings(const GameSettings& settings);
// Makes these the current settings for this run only: applied, not stored (--mute).
void OverrideSettings(const GameSettings& settings);
// Sets the audio (and, with a display, the window) to the current settings.
void ApplySettings();

// The window, for fullscreen: the desktop registers it; without one fullscreen is only stored.
struct Display {
    std::function<void(bool fullscreen)> setFullscreen;
    std::function<bool()> isFullscreen;
};
void SetDisplay(Display display);
// Notices a change made outside the settings (F11) and keeps it.
void FollowDisplay();

}  // namespace Calvora::Trundlo
