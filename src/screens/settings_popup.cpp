/*
 * Builds the settings popup as a template, then fills and wires it each time it is shown. A button
 * press copies the current settings, changes the copy, hands it to ChangeSettings and writes the
 * resulting values back into the labels. Labels and buttons are addressed by index, so the order
 * in which RegisterSettingsPopup adds them must match Label and SettingsButton. Registration has
 * to come before ShowSettings, which otherwise returns an invalid handle.
 */
#include "screens/settings_popup.h"

#include <string>
#include <vector>

#include "platform/input.h"
#include "screens/settings.h"

namespace Calvora::Trundlo {

namespace {
using Engine::Vector2;
using Engine::Popups::ButtonDef;
using Engine::Popups::LabelDef;

// Label order: title, then name and value of each row.
enum Label { kTitle, kMusicName, kMusicValue, kEffectsName, kEffectsValue, kSkillName, kSkillValue };

// Rows sit at 210 + 125 * row, so the three rows are at 210, 335 and 460.
constexpr float kRowTop = 210;
constexpr float kRowStep = 125;

LabelDef MakeLabel(const char* name, const char* text, Vector2 position, Vector2 size, float fontSize,
                   Engine::TextAnchor alignment = Engine::TextAnchor::MiddleCenter) {
    LabelDef l;
    l.name = name;
    l.text = text;
    l.placement = Engine::UI::PlaceAt({0.5f, 0}, position, size);
    l.fontSize = fontSize;
    l.alignment = alignment;
    return l;
}

ButtonDef MakeButton(const char* name, const char* label, Engine::UI::Placement placement, const char* sprite,
                     bool hides = false) {
    ButtonDef b;
    b.name = name;
    b.label = label;
    b.sprite = sprite;
    b.placement = placement;
    b.hidesPopup = hides;
    return b;
}

// Adds two labels, name before value, and two buttons, Down before Up. The label and button
// indices rest on this order, so row 1 always yields labels 3 and 4 after the title and buttons 2
// and 3.
void AddRow(Engine::Popups::PopupTemplate& t, int row, const char* name, const char* title) {
    const float y = kRowTop + kRowStep * static_cast<float>(row);
    const std::string base = name;
    t.labels.push_back(
        MakeLabel((base + "Name").c_str(), title, {-280, y}, {460, 100}, 48, Engine::TextAnchor::MiddleLeft));
    t.labels.push_back(MakeLabel((base + "Value").c_str(), "", {250, y}, {200, 100}, 48));
    t.buttons.push_back(MakeButton((base + "Down").c_str(), "-",
                                   Engine::UI::PlaceAt({0.5f, 0}, {80, y}, {120, 100}), "ButtonBlue"));
    t.buttons.push_back(MakeButton((base + "Up").c_str(), "+",
                                   Engine::UI::PlaceAt({0.5f, 0}, {420, y}, {120, 100}), "ButtonBlue"));
}

std::string PercentText(int value) {
    return std::to_string(value) + "%";
}

// Reads the settings in force rather than a caller's copy, so the labels show values after
// clamping.
void Fill(Engine::Popups::Popup& popup) {
    const GameSettings& s = CurrentSettings();
    popup.SetLabel(kMusicValue, PercentText(s.musicVolume));
    popup.SetLabel(kEffectsValue, PercentText(s.effectsVolume));
    popup.SetLabel(kSkillValue, PercentText(s.autopilotSkill));
    popup.SetButtonLabel(static_cast<std::size_t>(SettingsButton::Mute),
                         s.muted ? "Sound: Off" : "Sound: On");
    popup.SetButtonLabel(static_cast<std::size_t>(SettingsButton::Fullscreen),
                         s.fullscreen ? "Fullscreen: On" : "Fullscreen: Off");
}

// Holds the handle of the popup last shown, shared by ShowSettings, its hidden callback and
// ShownSettings.
Engine::Popups::Popup& Open() {
    static Engine::Popups::Popup open;
    return open;
}

// A button's change to the settings, then the popup shows the new values.
std::function<void()> Changing(Engine::Popups::Popup popup, void (*change)(GameSettings&)) {
    // The handle is captured by value, since the callback outlives the call that made it; mutable
    // lets Fill take that copy by non-const reference.
    return [popup, change]() mutable {
        // Works on a copy, so a step may leave the range before ChangeSettings clamps it. Skill 85
        // goes to 95, then to 105, which is kept as 100; the next press of - gives 90.
        GameSettings s = CurrentSettings();
        change(s);
        ChangeSettings(s);
        Fill(popup);
    };
}
}  // namespace

void RegisterSettingsPopup() {
    Engine::Popups::PopupTemplate t;
    t.name = kSettingsPopup;
    t.size = {1200, 900};
    t.sprite = "Panel";
    t.modal = true;
    t.hideOnBack = true;
    t.exclusive = true;
    t.labels.push_back(MakeLabel("Title", "Settings", {0, 95}, {1000, 110}, 72));
    t.labels.back().bold = true;
    AddRow(t, 0, "Music", "Music");
    AddRow(t, 1, "Effects", "Effects");
    AddRow(t, 2, "Skill", "Autopilot skill");
    // The rows' buttons came first, in row order, as SettingsButton counts them.
    const float toggles = kRowTop + kRowStep * 3 + 20;
    // These two captions are placeholders: ShowSettings calls Fill before the popup appears.
    t.buttons.push_back(MakeButton("Mute", "Sound: On",
                                   Engine::UI::PlaceAt({0.5f, 0}, {-260, toggles}, {460, 110}), "Button"));
    t.buttons.push_back(MakeButton("Fullscreen", "Fullscreen: Off",
                                   Engine::UI::PlaceAt({0.5f, 0}, {260, toggles}, {460, 110}), "Button"));
    // The last argument makes the button hide the popup by itself, which is why its callback is
    // left empty.
    t.buttons.push_back(MakeButton("Close", "Close", Engine::UI::PlaceAt({0.5f, 1}, {0, -90}, {360, 110}),
                                   "ButtonRed", true));
    Engine::Popups::Register(std::move(t));
}

Engine::Popups::Popup ShowSettings() {
    Engine::Popups::Popup popup = Engine::Popups::Get(kSettingsPopup);
    if (!popup.IsValid()) return popup;
    Fill(popup);
    // One callback for each button, in SettingsButton order; moving an entry would tie a button to
    // another setting.
    popup.SetButtonCallbacks({
        Changing(popup, [](GameSettings& s) { s.musicVolume -= kSettingsStep; }),
        Changing(popup, [](GameSettings& s) { s.musicVolume += kSettingsStep; }),
        Changing(popup, [](GameSettings& s) { s.effectsVolume -= kSettingsStep; }),
        Changing(popup, [](GameSettings& s) { s.effectsVolume += kSettingsStep; }),
        Changing(popup, [](GameSettings& s) { s.autopilotSkill -= kSettingsStep; }),
        Changing(popup, [](GameSettings& s) { s.autopilotSkill += kSettingsStep; }),
        Changing(popup, [](GameSettings& s) { s.muted = !s.muted; }),
        Changing(popup, [](GameSettings& s) { s.fullscreen = !s.fullscreen; }),
        {},
    });
    // Set before Show, and drops the stored handle once the popup is hidden.
    popup.OnHidden([] { Open() = {}; });
    Open() = popup;
    popup.Show();
    return popup;
}

Engine::Popups::Popup ShownSettings() {
    // A handle whose popup is no longer visible is dropped here too, so callers need only test
    // IsValid.
    if (!Open().IsVisible()) Open() = {};
    return Open();
}

void SettingsKeys::Update() {
    // Has to be a copy: CurrentSettings returns a reference to the live state, and comparing that
    // with itself below would never show a change.
    const GameSettings before = CurrentSettings();
    if (Engine::Input::GetKeyDown(Engine::Input::Key::M) && !Engine::UI::WantsTextInput()) {
        GameSettings s = before;
        s.muted = !s.muted;
        ChangeSettings(s);
    }
    // Runs after the M key, so one comparison covers both sources of change and the popup is
    // refilled at most once a frame.
    FollowDisplay();
    if (CurrentSettings() == before) return;
    if (Engine::Popups::Popup shown = ShownSettings(); shown.IsValid()) Fill(shown);
}

}  // namespace Calvora::Trundlo
