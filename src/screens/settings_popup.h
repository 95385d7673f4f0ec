#pragma once
// The "Settings" popup, opened from the main menu and the pause panel: music and effects volumes,
// the autopilot's skill (each with - and +), mute and fullscreen switches, and Close. Every change
// is stored and applied at once. SettingsKeys gives the window M for mute.
#include "platform/engine.h"
#include "platform/popups.h"

namespace Calvora::Trundlo {

inline constexpr const char* kSettingsPopup = "Settings";
// How far one press of - or + moves a value, in percent.
inline constexpr int kSettingsStep = 10;

// The button order of the popup.
enum class SettingsButton {
    MusicDown,
    MusicUp,
    EffectsDown,
    EffectsUp,
    SkillDown,
    SkillUp,
    Mute,
    Fullscreen,
    Close
};

void RegisterSettingsPopup();
// Shows the popup filled with the current settings; an invalid handle when it is not registered.
Engine::Popups::Popup ShowSettings();
// The settings popup on screen, or an invalid handle.
Engine::Popups::Popup ShownSettings();

// M toggles mute (not while text is being typed; an open settings popup shows it); a fullscreen
// change made with F11 is kept.
class SettingsKeys : public Engine::Component {
public:
    void Update() override;
};

}  // namespace Calvora::Trundlo
