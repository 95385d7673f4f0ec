// Sound groups: the voices that play, their record, and the SDL output they are mixed into.
#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <map>

#include "platform/log.h"
#include "runtime/audio/synth.h"
#include "runtime/runtime.h"

namespace Engine::Audio {

namespace {

constexpr std::size_t kHistoryLimit = 4096;
constexpr std::size_t kHistoryDrop = 1024;
// How much sound is kept queued ahead: a few frames, so StopAll is heard to stop promptly.
constexpr std::uint32_t kQueueAheadSamples = kSampleRate / 16;

struct Voice {
    std::string group;
    SoundDefinition sound;
    float gain = 1;
    std::uint64_t position = 0;  // samples played
    VoiceState state;
    bool Finished() const { return !sound.loop && position >= LengthInSamples(sound); }
};

struct State {
    std::map<std::string, SoundDefinition, std::less<>> definitions;
    std::vector<Voice> voices;
    std::vector<Record> history;
    std::vector<float> mix;  // reused block
    std::vector<Sint16> pcm;
    bool muted = false;
    SDL_AudioDeviceID device = 0;
};

// Made on first use, never during static initialisation.
State& S() {
    static State state;
    return state;
}

void Remember(Record::Kind kind, std::string_view group) {
    auto& h = S().history;
    if (h.size() >= kHistoryLimit) h.erase(h.begin(), h.begin() + kHistoryDrop);
    h.push_back({kind, std::string(group)});
}

void DropFinished() {
    std::erase_if(S().voices, [](const Voice& v) { return v.Finished(); });
}

// Advances the voices by a frame of the engine's unscaled clock when nothing plays them out.
void Advance(float seconds) {
    const auto samples = static_cast<std::uint64_t>(seconds * kSampleRate);
    for (Voice& v : S().voices) v.position += samples;
    DropFinished();
}

// Keeps the voices moving once a frame: the output's queue when it is open, the clock otherwise.
class AudioFrame final : public FrameSystem {
public:
    explicit AudioFrame(Runtime& runtime) : runtime_(runtime) {}
    void OnDraw() override {
        if (S().device)
            Pump();
        else
            Advance(runtime_.unscaledDeltaTime());
    }

private:
    Runtime& runtime_;
};

void EnsureFrameHook() {
    if (Runtime* rt = Runtime::Current()) rt->OwnedSystem<AudioFrame>();
}

}  // namespace

void DefineGroup(const std::string& group, const SoundDefinition& sound) {
    S().definitions[group] = sound;
}

SoundDefinition Definition(std::string_view group) {
    const auto& d = S().definitions;
    if (auto it = d.find(group); it != d.end()) return it->second;
    return DeriveDefinition(group);
}

void Play(std::string_view group, float volume) {
    Remember(Record::Kind::Play, group);
    EnsureFrameHook();
    Voice v;
    v.group = std::string(group);
    v.sound = Definition(group);
    v.gain = volume;
    S().voices.push_back(std::move(v));
}

void StopAll(std::string_view group) {
    Remember(Record::Kind::StopAll, group);
    std::erase_if(S().voices, [&](const Voice& v) { return v.group == group; });
}

bool IsPlaying(std::string_view group) {
    return std::any_of(S().voices.begin(), S().voices.end(),
                       [&](const Voice& v) { return v.group == group && !v.Finished(); });
}

void StopEverything() {
    S().voices.clear();
    if (S().device) SDL_ClearQueuedAudio(S().device);
}

void SetMuted(bool muted) {
    S().muted = muted;
    if (muted && S().device) SDL_ClearQueuedAudio(S().device);
}
bool Muted() {
    return S().muted;
}

bool OpenOutput() {
    State& s = S();
    if (s.device) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Debug::LogWarning(std::string("Audio is off: ") + SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = nullptr;  // queued from the main thread: no audio callback thread touches our state
    SDL_AudioSpec have{};
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!s.device) {
        Debug::LogWarning(std::string("Audio is off: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(s.device, 0);
    EnsureFrameHook();
    return true;
}

void CloseOutput() {
    State& s = S();
    if (!s.device) return;
    SDL_CloseAudioDevice(s.device);
    s.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool OutputOpen() {
    return S().device != 0;
}

void Pump() {
    State& s = S();
    if (!s.device) return;
    const std::uint32_t queued = SDL_GetQueuedAudioSize(s.device) / sizeof(Sint16);
    if (queued >= kQueueAheadSamples) return;
    const std::size_t n = kQueueAheadSamples - queued;
    s.mix.assign(n, 0.0f);
    for (Voice& v : s.voices) {
        if (!s.muted) Render(v.sound, v.gain, v.position, s.mix, v.state);
        v.position += n;
    }
    DropFinished();
    s.pcm.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        s.pcm[i] = static_cast<Sint16>(std::clamp(s.mix[i], -1.0f, 1.0f) * 32767.0f);
    if (SDL_QueueAudio(s.device, s.pcm.data(), static_cast<Uint32>(n * sizeof(Sint16))) != 0) {
        Debug::LogWarning(std::string("Audio is off: ") + SDL_GetError());
        CloseOutput();
    }
}

const std::vector<Record>& History() {
    return S().history;
}
void ClearHistory() {
    S().history.clear();
}

}  // namespace Engine::Audio
