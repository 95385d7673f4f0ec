#pragma once
// Sound groups played and stopped by name. With no output opened (tests, headless runs) nothing is
// heard; either way every Play and StopAll is recorded in order, for tests to read.
//
// The desktop opens the output once (OpenOutput): each group then sounds as a short synthesised
// tone or noise burst, described by DefineGroup or, for a group never defined, derived from its
// name. A failure to open audio logs a warning and stays silent. Nothing touches SDL before
// OpenOutput.
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Audio {

enum class Wave { Sine, Square, Triangle, Noise };

struct SoundDefinition {
    Wave wave = Wave::Square;
    float frequency = 440;     // Hz at the start
    float endFrequency = 440;  // Hz at the end (a linear sweep)
    float duration = 0.15f;    // seconds; the length of one lap of a looping sound
    float volume = 0.5f;       // 0..1
    bool loop = false;         // repeats until StopAll
};

void DefineGroup(const std::string& group, const SoundDefinition& sound);
// The group's definition, or the one derived from its name.
SoundDefinition Definition(std::string_view group);

// Plays the group once (a looping group until StopAll), on top of anything playing.
void Play(std::string_view group, float volume = 1);
// Stops every playing sound of the group.
void StopAll(std::string_view group);
// True while a sound of the group plays: a looping one until StopAll, a one-shot for its duration
// (counted on unscaled engine time without an output).
bool IsPlaying(std::string_view group);
// Stops everything.
void StopEverything();

// Silences the output (sounds are still recorded and tracked).
void SetMuted(bool muted);
bool Muted();

// Opens the SDL audio output; true when it is open. Calling it again does nothing.
bool OpenOutput();
// Closes the output (and SDL's audio subsystem).
void CloseOutput();
bool OutputOpen();
// Tops up the output's queue; the runtime calls it once a frame while the output is open.
void Pump();

struct Record {
    enum class Kind { Play, StopAll };
    Kind kind = Kind::Play;
    std::string group{};
    friend bool operator==(const Record&, const Record&) = default;
};
// Every Play and StopAll since the last ClearHistory, oldest first (the oldest are dropped past
// a few thousand entries).
const std::vector<Record>& History();
void ClearHistory();

}  // namespace Engine::Audio
