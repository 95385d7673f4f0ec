// Levels: a group's volume is its peak. Continuous sounds (the engines, the music) sit below the
// short cues so a coin or a crash is always heard over them; tones with a hard waveform (square)
// get about half the volume of soft ones, because they are as loud at half the peak.
#include "scenes/sound_bank.h"

#include <string>
#include <utility>

#include "platform/audio.h"
#include "screens/soundtrack.h"

namespace Calvora::Scenes {

namespace {
using Engine::Audio::SoundDefinition;
using Engine::Audio::Wave;

struct Entry {
    // Points at a string literal, which lives as long as the program. SoundGroups hands out views
    // of these characters, so a name built at run time would need storage that lasts as long.
    const char* group;
    SoundDefinition sound;
};

// DefineSounds and SoundGroups both read this one table, so a sound added here is registered and
// listed without another edit. Its order is the order SoundGroups reports, and the header promises
// the loops first, so a new loop belongs among the first rows.
const std::vector<Entry>& Bank() {
    // Built on the first call and kept until exit. The designated initialisers have to follow the
    // order in which SoundDefinition declares its members, and a member left out keeps its
    // default. Where notes are given, noteCount repeats how many: Transformation lists 0, 7, 12,
    // 7, 12, 19 and so says 6.
    static const std::vector<Entry> bank = {
        // The road engine and the forms' own loops; their pitch follows the world's speed.
        {"Auto_Riding_Four",
         {.wave = Wave::Putter,
          .frequency = 70,
          .endFrequency = 70,
          .duration = 1,
          .volume = 0.32f,
          .loop = true,
          .rate = 22}},
        {"TaxiHum",
         {.wave = Wave::Putter,
          .frequency = 120,
          .endFrequency = 120,
          .duration = 1,
          .volume = 0.26f,
          .loop = true,
          .rate = 38}},
        {"RocketRoar",
         {.wave = Wave::Roar,
          .frequency = 420,
          .endFrequency = 420,
          .duration = 1,
          .volume = 0.3f,
          .loop = true}},
        {"JetWhine",
         {.wave = Wave::Whine,
          .frequency = 900,
          .endFrequency = 900,
          .duration = 1,
          .volume = 0.2f,
          .loop = true}},
        {"BirdFlaps",
         {.wave = Wave::Flaps,
          .frequency = 1500,
          .endFrequency = 1500,
          .duration = 1,
          .volume = 0.4f,
          .loop = true,
          .rate = 4.5f}},
        // Cues of the auto.
        {"AutoJumpSFX",
         {.wave = Wave::Triangle, .frequency = 260, .endFrequency = 560, .duration = 0.18f, .volume = 0.4f}},
        {"FlappingSFX",
         {.wave = Wave::Noise, .frequency = 2400, .endFrequency = 700, .duration = 0.16f, .volume = 0.3f}},
        {"AutoHit_SFX",
         {.wave = Wave::Noise, .frequency = 1400, .endFrequency = 120, .duration = 0.5f, .volume = 0.5f}},
        {"PowerUpVariation",
         {.wave = Wave::Square,
          .frequency = 523,
          .endFrequency = 523,
          .duration = 0.32f,
          .volume = 0.16f,
          .notes = {0, 4, 7, 12},
          .noteCount = 4}},
        {"Transformation",
         {.wave = Wave::Triangle,
          .frequency = 220,
          .endFrequency = 880,
          .duration = 0.9f,
          .volume = 0.3f,
          .notes = {0, 7, 12, 7, 12, 19},
          .noteCount = 6}},
        {"PowerDownVariation",
         {.wave = Wave::Square, .frequency = 700, .endFrequency = 160, .duration = 0.4f, .volume = 0.15f}},
        {"woosh",
         {.wave = Wave::Noise, .frequency = 3200, .endFrequency = 500, .duration = 0.35f, .volume = 0.3f}},
        {"Horn",
         {.wave = Wave::Square,
          .frequency = 392,
          .endFrequency = 392,
          .duration = 0.4f,
          .volume = 0.15f,
          .notes = {0, 4},
          .noteCount = 2}},
        // The world.
        {"CoinCollected",
         {.wave = Wave::Sine,
          .frequency = 988,
          .endFrequency = 988,
          .duration = 0.16f,
          .volume = 0.42f,
          .notes = {0, 5},
          .noteCount = 2}},
        {"CrowAlert",
         {.wave = Wave::Square, .frequency = 760, .endFrequency = 520, .duration = 0.25f, .volume = 0.14f}},
        // The screens.
        {"RizUdad_SFX",
         {.wave = Wave::Triangle,
          .frequency = 440,
          .endFrequency = 440,
          .duration = 0.9f,
          .volume = 0.4f,
          .notes = {0, -3, -7, -12},
          .noteCount = 4}},
        {"CountDownTick",
         {.wave = Wave::Sine, .frequency = 880, .endFrequency = 880, .duration = 0.12f, .volume = 0.42f}},
        {"CountDownGo",
         {.wave = Wave::Sine, .frequency = 1320, .endFrequency = 1320, .duration = 0.35f, .volume = 0.42f}},
        {"ButtonPress",
         {.wave = Wave::Triangle, .frequency = 660, .endFrequency = 990, .duration = 0.07f, .volume = 0.4f}},
        {"PurchaseSuccess",
         {.wave = Wave::Triangle,
          .frequency = 660,
          .endFrequency = 660,
          .duration = 0.5f,
          .volume = 0.4f,
          .notes = {0, 4, 7, 12},
          .noteCount = 4}},
        {"PurchaseFail",
         {.wave = Wave::Square,
          .frequency = 233,
          .endFrequency = 180,
          .duration = 0.45f,
          .volume = 0.15f,
          .notes = {0, -1},
          .noteCount = 2}},
    };
    return bank;
}

// An easy-going loop in C major for the menu.
Engine::Audio::MusicTrack MenuTrack() {
    Engine::Audio::MusicTrack t;
    t.tempo = 96;
    t.volume = 0.32f;
    // Adjacent literals join into one string, so the space that ends each row keeps its last token
    // apart from the first of the next; without it "." and "C5" would run together as ".C5". Four
    // rows of 16 tokens make 64 steps.
    t.lead =
        "E5 . G5 . A5 . G5 . E5 . D5 . C5 . . . "
        "C5 . E5 . G5 . A5 . G5 . . . E5 . . . "
        "F5 . A5 . C6 . A5 . G5 . E5 . C5 . D5 . "
        "D5 . . . B4 . D5 . C5 . . . - . . . ";
    // Also 64 tokens, in step with the lead. Its rows open on C3, A2, F2 and G2, the roots of the
    // four chords.
    t.bass =
        "C3 . - . C3 . G2 . C3 . - . G2 . - . "
        "A2 . - . A2 . E2 . A2 . - . E2 . - . "
        "F2 . - . F2 . C3 . F2 . - . C3 . - . "
        "G2 . - . G2 . D3 . G2 . - . B2 . - . ";
    // One note for each row of 16, the third of the chord whose root opens the bass row: E over C,
    // C over A, A over F, B over G.
    t.pad =
        "E4 . . . . . . . . . . . . . . . "
        "C4 . . . . . . . . . . . . . . . "
        "A3 . . . . . . . . . . . . . . . "
        "B3 . . . . . . . . . . . . . . . ";
    // One character per step with no spaces, 32 in all, so the pattern is half as long as the 64
    // tokens of the lead.
    t.drums = "k...h...s...h..hk.k.h...s...h...";
    return t;
}

// A driving loop in A minor for the road.
Engine::Audio::MusicTrack PlayTrack() {
    Engine::Audio::MusicTrack t;
    t.tempo = 132;
    t.volume = 0.3f;
    t.lead =
        "A4 . C5 . E5 . A5 . G5 . E5 . D5 . E5 . "
        "F5 . E5 . D5 . C5 . D5 . . . B4 . . . "
        "A4 . C5 . E5 . A5 . B5 . A5 . G5 . E5 . "
        "F5 . G5 . E5 . D5 . E5 . . . - . . . ";
    t.bass =
        "A2 - A2 - A3 - A2 - A2 - A2 - G2 - G3 - "
        "F2 - F2 - F3 - F2 - G2 - G2 - E2 - E3 - "
        "A2 - A2 - A3 - A2 - A2 - A2 - G2 - G3 - "
        "F2 - F2 - F3 - F2 - E2 - E2 - E3 - E2 - ";
    // Two rows of 16, so the pad, like the drums, spans 32 steps against 64 in the lead and bass;
    // 32 goes into 64 twice.
    t.pad =
        "A3 . . . . . . . C4 . . . . . . . "
        "F3 . . . . . . . G3 . . . . . . . ";
    t.drums = "k.h.s.h.k.khs.h.k.h.s.h.k.khs.hh";
    return t;
}
}  // namespace

// Registers the bank's groups first, then the two tracks. The tracks take their names from the
// Trundlo constants, so code that asks for music through those constants uses the same names.
void DefineSounds() {
    for (const Entry& e : Bank()) Engine::Audio::DefineGroup(e.group, e.sound);
    Engine::Audio::DefineMusic(std::string(Trundlo::kMenuMusic), MenuTrack());
    Engine::Audio::DefineMusic(std::string(Trundlo::kPlayMusic), PlayTrack());
}

// Leaves out the two music tracks, which are defined by name in DefineSounds and have no row in
// the bank.
const std::vector<std::string_view>& SoundGroups() {
    // The lambda runs once, on the first call; later calls return the same vector, so callers may
    // hold the reference.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const Entry& e : Bank()) out.emplace_back(e.group);
        return out;
    }();
    return names;
}

}  // namespace Calvora::Scenes
