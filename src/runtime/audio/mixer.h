#pragma once
// The mixer: the voices and music that are heard, mixed a block at a time on the audio thread.
//
// The game thread talks to it only through a fixed ring of commands (one writer, one reader, no
// locks) and a block of atomic parameters (volumes, mute, ducking) read at the start of every block,
// so neither side ever waits for the other and the audio thread allocates nothing. A master limiter
// keeps the sum below full scale however many sounds play at once.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/audio.h"
#include "runtime/audio/music.h"
#include "runtime/audio/synth.h"

namespace Engine::Audio {

// Read by the mixer at every block; written by the game thread at any time.
struct MixParameters {
    std::atomic<float> musicVolume{1};
    std::atomic<float> effectsVolume{1};
    std::atomic<bool> muted{false};
    std::atomic<bool> ducked{false};
};

struct Command {
    enum class Kind : std::uint8_t { Play, Stop, StopEverything, SetPitch, PlayMusic };
    Kind kind = Kind::Play;
    std::uint16_t group = 0;
    float gain = 1;
    float pitch = 1;
    SoundDefinition sound{};
    const Score* score = nullptr;  // PlayMusic; scores live as long as the process
};

// One writer (the game thread), one reader (the mixer). Push fails when the ring is full.
class CommandQueue {
public:
    static constexpr std::size_t kSize = 256;
    bool Push(const Command& command);
    bool Pop(Command& command);

private:
    std::array<Command, kSize> slots_{};
    std::atomic<std::size_t> written_{0};
    std::atomic<std::size_t> read_{0};
};

// The full scale the limiter keeps every sample under.
inline constexpr float kLimiterCeiling = 0.89f;
// Music under a ducking banner or popup plays at this share.
inline constexpr float kDuckedShare = 0.3f;
inline constexpr float kCrossfadeSeconds = 1.5f;

class Mixer {
public:
    static constexpr std::size_t kVoices = 48;
    static constexpr std::size_t kGroups = 512;
    static constexpr std::size_t kBlock = 256;

    explicit Mixer(const MixParameters& parameters) : parameters_(parameters) { groupPitch_.fill(1); }

    // Game thread. False (the command dropped) when the audio thread has fallen far behind.
    bool Send(const Command& command) { return queue_.Push(command); }

    // Audio thread: takes the waiting commands, then mixes out.size() samples.
    void Render(std::span<float> out);
    void RenderPcm(std::span<std::int16_t> out);

private:
    struct Voice {
        bool active = false;
        std::uint16_t group = 0;
        SoundDefinition sound{};
        float gain = 1;
        float ownPitch = 1;
        float pitch = 1;  // glides to ownPitch times the group's pitch
        std::uint64_t position = 0;
        VoiceState state{};
    };
    struct MusicSlot {
        const Score* score = nullptr;
        ScorePlayer player{};
        float gain = 0;
        float target = 0;
    };

    void Apply(const Command& command);
    void Start(const Command& command);
    void StartMusic(const Score* score);
    void MixBlock(std::span<float> out);

    const MixParameters& parameters_;
    CommandQueue queue_;
    std::array<Voice, kVoices> voices_{};
    std::array<float, kGroups> groupPitch_{};
    std::array<MusicSlot, 2> music_{};
    std::size_t currentMusic_ = 0;
    float duck_ = 1;
    float limiterGain_ = 1;
    std::array<float, kBlock> effects_{};
    std::array<float, kBlock> score_{};
    std::array<float, kBlock> pcmScratch_{};
};

// An output with no device, mixed by whoever calls RenderOutput: tests hear the game through it.
// Closed by CloseOutput like the device.
bool OpenOfflineOutput();
void RenderOutput(std::span<float> out);

}  // namespace Engine::Audio
