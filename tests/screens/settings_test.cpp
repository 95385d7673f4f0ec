// The settings: the popup from the pause panel and the main menu, each control's effect on the
// sound, M in the window, the fullscreen switch, and what a restart finds in the preferences file.
#include <filesystem>

#include "bridge/keld_bridge_ui.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "runtime/preferences.h"
#include "scenes/main_menu.h"
#include "screens/settings.h"
#include "screens/settings_popup.h"
#include "screens_fixture.h"

namespace ScreensTest {
namespace {

using B = SettingsButton;

// Works the settings popup by taps and keys and follows each change through the popup's texts, the
// live sound or window state, and the stored preferences. Press, Label and ButtonText look the
// shown popup up on each call, so it must be open first; OpenFromPause gets it there through a
// real run. The settings, the input queue and the display hooks are shared by the tests, so SetUp
// starts from the stored values and TearDown puts the shared state back.
class SettingsTest : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        Engine::Input::Reset();
        ASSERT_TRUE(Calvora::Scenes::RegisterScenes({}));
        // Loading makes the stored values current and applying hands the current ones to the
        // sound, so the order matters.
        LoadSettings();
        ApplySettings();
    }
    void TearDown() override {
        // The fullscreen test's hooks refer to a local variable that is gone by now, so they are
        // dropped before anything else runs.
        SetDisplay({});
        OverrideSettings({});
        Engine::Input::Reset();
        ScreensFixture::TearDown();
    }
    void Tap(const Engine::GameObject& element) {
        Engine::UI::InjectTap(element);
        runtime().Step();
    }
    // Taps a control of the shown popup, as the player does.
    void Press(B button, int times = 1) {
        Engine::Popups::Popup popup = ShownSettings();
        ASSERT_TRUE(popup.IsValid());
        // The enum value is the button's index in the popup, so the two orders must agree. The
        // handle is fetched once for all the taps, which suits controls that leave the popup open.
        for (int i = 0; i < times; ++i) Tap(popup.Button(static_cast<std::size_t>(button))->gameObject());
    }
    std::string Label(std::size_t index) { return ShownSettings().Label(index)->text; }
    std::string ButtonText(B button) {
        return Engine::UI::FindText(ShownSettings().Button(static_cast<std::size_t>(button))->gameObject())
            ->text;
    }
    // The popup as the player opens it: from the pause panel of a real run.
    void OpenFromPause() {
        LoadGame();
        ASSERT_TRUE(
            runtime().StepUntil([] { return GameController::CurrentGameState() == GameState::InGame; }, 400));
        Tap(menu().pauseButton->gameObject());
        ASSERT_TRUE(menu().pausePanel->ActiveInHierarchy());
        Tap(menu().settingsButton->gameObject());
        // Half a second at 60 steps a second. Unscaled time matters because the run is paused.
        runtime().StepFrames(30);  // its show animation, on unscaled time
        ASSERT_EQ(Engine::Popups::VisibleCount(kSettingsPopup), 1);
        ASSERT_TRUE(ShownSettings().IsValid());
    }
};

TEST_F(SettingsTest, DefaultsWithNothingStoredAndBadStoredValuesBroughtIntoRange) {
    EXPECT_EQ(CurrentSettings(), GameSettings{});
    // One value far above the range, one below it and one just past its end, and a mute flag that
    // is neither 0 nor 1. They take effect only at the LoadSettings below.
    Engine::PlayerPrefs::SetInt(kMusicVolumeKey, 250);
    Engine::PlayerPrefs::SetInt(kEffectsVolumeKey, -5);
    Engine::PlayerPrefs::SetInt(kAutopilotSkillKey, 101);
    Engine::PlayerPrefs::SetInt(kMutedKey, 7);
    const GameSettings s = LoadSettings();
    EXPECT_EQ(s.musicVolume, 100);
    EXPECT_EQ(s.effectsVolume, 0);
    EXPECT_EQ(s.autopilotSkill, 100);
    EXPECT_TRUE(s.muted);
}

TEST_F(SettingsTest, ThePausePanelsPopupChangesTheSoundAtOnceAndARestartKeepsIt) {
    OpenFromPause();
    // Labels 2, 4 and 6 hold the music, effects and skill values, here at their defaults.
    EXPECT_EQ(Label(2), "60%");
    EXPECT_EQ(Label(4), "80%");
    EXPECT_EQ(Label(6), "85%");
    EXPECT_EQ(ButtonText(B::Mute), "Sound: On");
    // The fixture cleared the sound history in SetUp, so only this test's taps are counted.
    EXPECT_EQ(Played("ButtonPress"), 2) << "the pause and settings buttons";

    // Each press moves a value by 10: music goes 60, 50, 40, and effects 90, 100 and then stays.
    // Skill drops from 85 to 75.
    Press(B::MusicDown, 2);
    Press(B::EffectsUp, 3);  // stops at 100
    Press(B::SkillDown);
    Press(B::Mute);
    EXPECT_EQ(Label(2), "40%");
    EXPECT_EQ(Label(4), "100%");
    EXPECT_EQ(Label(6), "75%");
    EXPECT_EQ(ButtonText(B::Mute), "Sound: Off");
    // The sound takes fractions, so 40% is 0.4. Muting is kept apart and leaves both volumes as
    // they were set.
    EXPECT_FLOAT_EQ(Engine::Audio::MusicVolume(), 0.4f);
    EXPECT_FLOAT_EQ(Engine::Audio::EffectsVolume(), 1.0f);
    EXPECT_TRUE(Engine::Audio::Muted());

    Press(B::Close);
    runtime().StepFrames(30);
    EXPECT_EQ(Engine::Popups::VisibleCount(kSettingsPopup), 0);
    EXPECT_TRUE(menu().pausePanel->ActiveInHierarchy()) << "back on the pause panel";

    // A new process on the same preferences file.
    ASSERT_EQ(runtime().Prefs().File(), data_.Path() / "data" / Engine::Preferences::kFileName);
    ASSERT_TRUE(std::filesystem::exists(runtime().Prefs().File()));
    // The settings in memory and the sound's mute are cleared before the restart, so what
    // LoadSettings returns has to come from the file.
    OverrideSettings({});
    Engine::Audio::SetMuted(false);
    Restart();
    const GameSettings expected{.musicVolume = 40, .effectsVolume = 100, .muted = true, .autopilotSkill = 75};
    EXPECT_EQ(LoadSettings(), expected);
    ApplySettings();
    EXPECT_FLOAT_EQ(Engine::Audio::MusicVolume(), 0.4f);
    EXPECT_TRUE(Engine::Audio::Muted());
}

TEST_F(SettingsTest, TheMainMenuOpensItTooAndBackClosesIt) {
    Calvora::KeldBridgeUI* ui = Calvora::Scenes::BuildMainMenu();
    runtime().Step();
    ASSERT_NE(ui->settingsButton, nullptr);
    Tap(ui->settingsButton->gameObject());
    runtime().StepFrames(30);
    ASSERT_EQ(Engine::Popups::VisibleCount(kSettingsPopup), 1);
    Engine::UI::InjectKey(Engine::UI::Key::Back);
    runtime().StepFrames(30);
    EXPECT_EQ(Engine::Popups::VisibleCount(kSettingsPopup), 0);
}

TEST_F(SettingsTest, MTogglesMuteAndKeepsItUnlessTextIsBeingTyped) {
    Engine::GameObject* keys = Engine::CreateObject("Keys");
    // OpenFromPause loads the Game scene, which would otherwise destroy this object and its key
    // handling with it.
    keys->DontDestroyOnLoad();
    keys->AddComponent<SettingsKeys>();
    OpenFromPause();
    // The sound starts on, so three presses end muted. The typing check below needs that: an M
    // that got through would turn the sound on again.
    for (bool muted : {true, false, true}) {
        Engine::Input::PushKey(Engine::Input::Kind::KeyDown, Engine::Input::Key::M);
        Engine::Input::PushKey(Engine::Input::Kind::KeyUp, Engine::Input::Key::M);
        runtime().Step();
        EXPECT_EQ(Engine::Audio::Muted(), muted);
        EXPECT_EQ(Engine::PlayerPrefs::GetInt(kMutedKey), muted ? 1 : 0);
        EXPECT_EQ(ButtonText(B::Mute), muted ? "Sound: Off" : "Sound: On") << "the open popup follows";
    }
    Engine::UI::InputField* field =
        Engine::UI::CreateInputField(Engine::UI::CreateCanvas("Typing", 100), "Name", "",
                                     Engine::UI::PlaceAt({0.5f, 0.5f}, {}, {400, 80}));
    field->ActivateInputField();
    // The field is active before the key arrives, and the assertion below makes sure that it is,
    // so the key really meets a field that wants text.
    runtime().Step();
    ASSERT_TRUE(Engine::UI::WantsTextInput());
    Engine::Input::PushKey(Engine::Input::Kind::KeyDown, Engine::Input::Key::M);
    runtime().Step();
    EXPECT_TRUE(Engine::Audio::Muted()) << "an m typed into a field is a letter";
}

TEST_F(SettingsTest, TheFullscreenSwitchDrivesTheWindowAndF11IsKept) {
    bool windowFullscreen = false;
    // Two hooks over one local variable stand in for the window: the popup writes it, and the
    // settings read it back.
    SetDisplay({.setFullscreen = [&](bool on) { windowFullscreen = on; },
                .isFullscreen = [&] { return windowFullscreen; }});
    Engine::GameObject* keys = Engine::CreateObject("Keys");
    keys->DontDestroyOnLoad();
    keys->AddComponent<SettingsKeys>();
    OpenFromPause();
    EXPECT_EQ(ButtonText(B::Fullscreen), "Fullscreen: Off");
    Press(B::Fullscreen);
    EXPECT_TRUE(windowFullscreen);
    EXPECT_EQ(ButtonText(B::Fullscreen), "Fullscreen: On");
    EXPECT_EQ(Engine::PlayerPrefs::GetInt(kFullscreenKey), 1);

    // The variable changes behind the popup's back. One step must carry that into the settings,
    // the preferences and the open popup's text.
    windowFullscreen = false;  // F11 in the window
    runtime().Step();
    EXPECT_FALSE(CurrentSettings().fullscreen);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt(kFullscreenKey), 0);
    EXPECT_EQ(ButtonText(B::Fullscreen), "Fullscreen: Off");
}

}  // namespace
}  // namespace ScreensTest
