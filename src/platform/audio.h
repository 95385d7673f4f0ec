#pragma once
// Sound groups played and stopped by name, and the music under them. Every Play and StopAll is
// recorded in order, for tests to read, and what plays is tracked on the engine's unscaled clock,
// whether or not anything is heard.
//
// The desktop opens the output once (OpenOutput). Each group then sounds as a synthesised voice,
// described by DefineGroup or, for a group never defined, derived from its name; the music plays
// tracks defined by DefineMusic. Mixing runs in SDL's audio thread: the calls here only queue
// commands and set parameters for it, never wait for it, and allocate nothing once a group has
// been named. A failure to open audio, or an output that goes away while playing, logs one
// warning and leaves the game silent. Nothing touches SDL before OpenOutput.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Audio {

// Tones (Sine .. Noise) and the continuous voices of engines and wings.
enum class Wave {
    Sine,
    Square,
    Triangle,
    Noise,
    Putter,  // a two-stroke engine: a thump per firing at `rate`, its body at `frequency`
    Roar,    // rumbling noise low-passed at `frequency`, over a sub tone
    Whine,   // a turbine: a tone at `frequency` with its fifth, over a hiss
    Flaps,   // wing beats at `rate`: soft noise bursts coloured by `frequency`
};

// Which of the two volume settings a group follows.
enum class Bus { Effects, Music };

struct SoundDefinition {
    Wave wave = Wave::Square;
    float frequency = 440;     // Hz at the start
    float endFrequency = 440;  // Hz at the end (a linear sweep)
    float duration = 0.15f;    // seconds; the length of one lap of a looping sound
    float volume = 0.5f;       // 0..1
    bool loop = false;         // repeats until StopAll
    float rate = 0;            // Putter and Flaps: firings or beats per second
    // Semitone steps from `frequency`, played in turn across the duration (an arpeggio); none
    // given: one note.
    std::array<std::int8_t, 6> notes{};
    std::uint8_t noteCount = 0;
    Bus bus = Bus::Effects;
};

void DefineGroup(const std::string& group, const SoundDefinition& sound);
// The group's definition, or the one derived from its name.
SoundDefinition Definition(std::string_view group);

// Plays the group once (a looping group until StopAll), on top of anything playing. A looping group
// is one continuous sound: playing it while it plays keeps that one going. Pitch scales every
// frequency of this sound (2 = an octave up).
void Play(std::string_view group, float volume = 1, float pitch = 1);
// Stops every playing sound of the group.
void StopAll(std::string_view group);
// Sets the pitch of the group's playing and later sounds (multiplied with each Play's own); the
// voices glide to it. 1 until set.
void SetPitch(std::string_view group, float pitch);

// A group's name looked up once, for what is called every frame. Resolving names the group, as any
// call with its name does; the id stays the group's for the life of the process.
struct GroupId {
    std::uint16_t value = 0;
};
GroupId Resolve(std::string_view group);
void SetPitch(GroupId group, float pitch);
// True while a sound of the group plays: a looping one until StopAll, a one-shot for its duration
// (counted on unscaled engine time).
bool IsPlaying(std::string_view group);
// Stops everything, the music included.
void StopEverything();

// A looping soundtrack. Each line is one note per sixteenth, separated by spaces: a note name
// ("C4", "F#3", "Bb2"), "." holds the note before, "-" is silence. Drums are one character per
// sixteenth: 'k' kick, 's' snare, 'h' hat, '.' nothing. Each line repeats at its own length.
struct MusicTrack {
    float tempo = 110;  // beats (quarters) per minute
    std::string lead;
    std::string bass;
    std::string pad;  // long soft notes under the lead
    std::string drums;
    float volume = 0.5f;  // 0..1
};
// Defines (or redefines, for the next PlayMusic) a track. Malformed tokens are skipped with a warning.
void DefineMusic(const std::string& name, const MusicTrack& track);
// Crossfades to the track (from its start); the track already playing, or one never defined, changes
// nothing; an empty name fades the music out.
void PlayMusic(std::string_view name);
const std::string& CurrentMusic();
// Ducked music plays quieter, under a banner or a popup that wants attention.
void SetMusicDucked(bool ducked);
bool MusicDucked();

// 0..1, applied from the next block of output.
void SetMusicVolume(float volume);
float MusicVolume();
void SetEffectsVolume(float volume);
float EffectsVolume();
// Silences the output (sounds are still recorded and tracked).
void SetMuted(bool muted);
bool Muted();

// Opens the SDL audio output; true when it is open. Calling it again does nothing.
bool OpenOutput();
// Closes the output (and SDL's audio subsystem).
void CloseOutput();
bool OutputOpen();

struct Record {
    enum class Kind { Play, StopAll };
    Kind kind = Kind::Play;
    std::string_view group{};  // the group's name, kept for the life of the process
    float pitch = 1;           // of a Play
    friend bool operator==(const Record&, const Record&) = default;
};
// Every Play and StopAll since the last ClearHistory, oldest first (the oldest are dropped past
// a few thousand entries).
const std::vector<Record>& History();
void ClearHistory();

}  // namespace Engine::Audio
