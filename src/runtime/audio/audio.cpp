// Sound groups on the game thread: their names and definitions, what is playing, the record, and
// the commands sent to the mixer of the SDL output (or of the offline output tests render).
#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

#include "platform/log.h"
#include "runtime/audio/mixer.h"
#include "runtime/audio/synth.h"
#include "runtime/runtime.h"

namespace Engine::Audio {

namespace {

// Dropping a quarter at a time keeps the cost of shifting the vector rare: at 4096 records the
// oldest 1024 go, and the next 1024 are appended without moving anything.
constexpr std::size_t kHistoryLimit = 4096;
constexpr std::size_t kHistoryDrop = 1024;
constexpr std::size_t kTrackedReserve = 128;
// Samples per SDL callback: about 23 ms, so a Play is heard within two frames.
constexpr Uint16 kDeviceSamples = 1024;

// What a name stands for on the game thread. The id is its position in State::names; until defined
// is set, the sound is derived from the name on each use.
struct Group {
    std::uint16_t id = 0;
    bool defined = false;
    SoundDefinition sound{};
};

// A sound as the game sees it: how long it has left on the engine's unscaled clock.
struct Tracked {
    std::uint16_t group = 0;
    bool loop = false;
    std::uint64_t left = 0;  // samples
};

struct State {
    std::map<std::string, Group, std::less<>> groups;
    // The views stay valid because map nodes don't move and no group is ever erased.
    std::vector<std::string_view> names;  // by id; views of the map's keys
    std::vector<Tracked> playing;
    std::vector<Record> history;
    std::deque<Score> scores;  // never shrinks: the mixer may hold any of them
    std::map<std::string, const Score*, std::less<>> tracks;
    std::string currentMusic;
    // The mixer keeps a reference to these, so they are declared before it and thus destroyed
    // after it.
    MixParameters parameters;
    std::unique_ptr<Mixer> mixer;
    SDL_AudioDeviceID device = 0;
};

// Made on first use, never during static initialisation.
State& S() {
    static State state;
    return state;
}

// Finds the group or gives it the next id. The id is taken before the name is appended, so
// names[id] is the group's own name. The returned reference survives later insertions, as the map
// never moves its entries.
Group& Intern(std::string_view name) {
    State& s = S();
    auto it = s.groups.find(name);
    if (it == s.groups.end()) {
        it = s.groups.emplace(std::string(name), Group{}).first;
        it->second.id = static_cast<std::uint16_t>(s.names.size());
        s.names.push_back(it->first);
        if (s.playing.capacity() < kTrackedReserve) s.playing.reserve(kTrackedReserve);
        if (s.history.capacity() < kHistoryLimit) s.history.reserve(kHistoryLimit);
    }
    return it->second;
}

void Remember(Record::Kind kind, std::uint16_t group, float pitch) {
    auto& h = S().history;
    if (h.size() >= kHistoryLimit) h.erase(h.begin(), h.begin() + kHistoryDrop);
    h.push_back({kind, S().names[group], pitch});
}

// Without an output there is no mixer and the command is dropped; the tracking and the history on
// the game's side go on as usual.
void Send(const Command& command) {
    if (S().mixer) S().mixer->Send(command);
}

void Advance(float seconds) {
    const auto samples = static_cast<std::uint64_t>(seconds * kSampleRate);
    std::erase_if(S().playing, [samples](Tracked& t) {
        // Loops don't run out; they stay listed until StopAll or StopEverything.
        if (t.loop) return false;
        // The subtraction stops at 0 because the count is unsigned: 500 samples left and 735
        // passed would otherwise wrap to a huge number.
        t.left = t.left > samples ? t.left - samples : 0;
        return t.left == 0;
    });
}

// Runs on SDL's audio thread, with the mixer given as userdata in OpenOutput. SDL counts bytes, so
// half that number is the count of 16-bit mono samples.
void DeviceCallback(void* mixer, Uint8* stream, int bytes) {
    static_cast<Mixer*>(mixer)->RenderPcm(std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(stream),
                                                                  static_cast<std::size_t>(bytes) / 2));
}

// Keeps the sounds' clock moving once a frame, and notices an output that has gone away.
class AudioFrame final : public FrameSystem {
public:
    explicit AudioFrame(Runtime& runtime) : runtime_(runtime) {}
    void OnDraw() override {
        Advance(runtime_.unscaledDeltaTime());
        const SDL_AudioDeviceID device = S().device;
        if (device && SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED) {
            Debug::LogWarning("Audio is off: the output device went away");
            // Closing clears the device, so the warning comes once and a later OpenOutput can try
            // again.
            CloseOutput();
        }
    }

private:
    Runtime& runtime_;
};

// Does nothing while there is no current runtime. Play calls it each time, so a later sound can
// still hook the clock up.
void EnsureFrameHook() {
    if (Runtime* rt = Runtime::Current()) rt->OwnedSystem<AudioFrame>();
}

// A new mixer starts with an empty command queue, so music requested earlier has to be sent to it
// again.
void FreshMixer() {
    State& s = S();
    s.mixer = std::make_unique<Mixer>(s.parameters);
    // The music the game asked for before the output opened.
    if (auto it = s.tracks.find(s.currentMusic); it != s.tracks.end())
        s.mixer->Send({.kind = Command::Kind::PlayMusic, .score = it->second});
}

}  // namespace

// Takes effect with the next Play: each Play command carries its own copy of the definition.
void DefineGroup(const std::string& group, const SoundDefinition& sound) {
    Group& g = Intern(group);
    g.defined = true;
    g.sound = sound;
}

// Looks the group up without interning it, so asking about a name doesn't create a group. One
// known only from Play or Resolve still gets the derived definition.
SoundDefinition Definition(std::string_view group) {
    const auto& groups = S().groups;
    if (auto it = groups.find(group); it != groups.end() && it->second.defined) return it->second.sound;
    return DeriveDefinition(group);
}

void Play(std::string_view group, float volume, float pitch) {
    Group& g = Intern(group);
    Remember(Record::Kind::Play, g.id, pitch);
    EnsureFrameHook();
    const SoundDefinition sound = g.defined ? g.sound : DeriveDefinition(group);
    auto& playing = S().playing;
    const bool looping = sound.loop && std::any_of(playing.begin(), playing.end(),
                                                   [&g](const Tracked& t) { return t.group == g.id; });
    // A loop is listed once however often it is played, while every one-shot gets an entry of its
    // own, so the group counts as playing until the last of them has run out.
    if (!looping) playing.push_back({g.id, sound.loop, LengthInSamples(sound)});
    Send({.kind = Command::Kind::Play, .group = g.id, .gain = volume, .pitch = pitch, .sound = sound});
}

void StopAll(std::string_view group) {
    const std::uint16_t id = Intern(group).id;
    Remember(Record::Kind::StopAll, id, 1);
    std::erase_if(S().playing, [id](const Tracked& t) { return t.group == id; });
    Send({.kind = Command::Kind::Stop, .group = id});
}

void SetPitch(std::string_view group, float pitch) {
    SetPitch(Resolve(group), pitch);
}

// Lets a caller that changes the pitch often look the name up once and then use the id. An unknown
// name is interned, so the id is valid before the first Play.
GroupId Resolve(std::string_view group) {
    return {Intern(group).id};
}

void SetPitch(GroupId group, float pitch) {
    Send({.kind = Command::Kind::SetPitch, .group = group.value, .pitch = pitch});
}

// Answers from the game's own list and not from the mixer, so it works the same without an output.
bool IsPlaying(std::string_view group) {
    const auto& groups = S().groups;
    const auto it = groups.find(group);
    if (it == groups.end()) return false;
    const std::uint16_t id = it->second.id;
    return std::any_of(S().playing.begin(), S().playing.end(),
                       [id](const Tracked& t) { return t.group == id; });
}

void StopEverything() {
    S().playing.clear();
    // Forgetting the name matters: PlayMusic returns early for the current track, so asking for
    // the same one afterwards would do nothing.
    S().currentMusic.clear();
    Send({.kind = Command::Kind::StopEverything});
}

void DefineMusic(const std::string& name, const MusicTrack& track) {
    State& s = S();
    int problems = 0;
    s.scores.push_back(ParseScore(name, track, problems));
    // Redefining a name points it at the new score and keeps the old one alive for the mixer. If
    // that track is the current one, PlayMusic with its name still returns early, so the new score
    // waits until the current name has changed.
    s.tracks[name] = &s.scores.back();
    if (problems > 0)
        Debug::LogWarning("Music '" + name + "': " + std::to_string(problems) +
                          " notes not understood, skipped");
}

// An empty name sends a null score, the request for no music. An unknown name changes nothing, and
// the current track stays current.
void PlayMusic(std::string_view name) {
    State& s = S();
    if (name == s.currentMusic) return;
    const Score* score = nullptr;
    if (!name.empty()) {
        const auto it = s.tracks.find(name);
        if (it == s.tracks.end()) return;
        score = it->second;
    }
    s.currentMusic = std::string(name);
    Send({.kind = Command::Kind::PlayMusic, .score = score});
}

const std::string& CurrentMusic() {
    return S().currentMusic;
}

void SetMusicDucked(bool ducked) {
    // Relaxed order is enough because each parameter stands alone and no other data is published
    // through it. Set outside the command queue, it also holds with no mixer and carries over to
    // the next one.
    S().parameters.ducked.store(ducked, std::memory_order_relaxed);
}
bool MusicDucked() {
    return S().parameters.ducked.load(std::memory_order_relaxed);
}

void SetMusicVolume(float volume) {
    S().parameters.musicVolume.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
}
float MusicVolume() {
    return S().parameters.musicVolume.load(std::memory_order_relaxed);
}
void SetEffectsVolume(float volume) {
    S().parameters.effectsVolume.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
}
float EffectsVolume() {
    return S().parameters.effectsVolume.load(std::memory_order_relaxed);
}

void SetMuted(bool muted) {
    S().parameters.muted.store(muted, std::memory_order_relaxed);
}
bool Muted() {
    return S().parameters.muted.load(std::memory_order_relaxed);
}

bool OpenOutput() {
    State& s = S();
    if (s.device) return true;
    if (s.mixer) return false;  // the offline output is open
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Debug::LogWarning(std::string("Audio is off: ") + SDL_GetError());
        return false;
    }
    // The mixer must exist before the device opens, since the callback receives a raw pointer to
    // it.
    FreshMixer();
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kDeviceSamples;
    want.callback = DeviceCallback;
    want.userdata = s.mixer.get();
    SDL_AudioSpec have{};
    // With no format changes allowed, SDL converts to the requested format itself, so have needs
    // no check.
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!s.device) {
        Debug::LogWarning(std::string("Audio is off: ") + SDL_GetError());
        s.mixer.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens devices paused; the callback starts only now.
    SDL_PauseAudioDevice(s.device, 0);
    EnsureFrameHook();
    return true;
}

bool OpenOfflineOutput() {
    State& s = S();
    if (s.device) return false;
    if (!s.mixer) FreshMixer();
    EnsureFrameHook();
    return true;
}

void RenderOutput(std::span<float> out) {
    State& s = S();
    // With a device open, the mixer belongs to the audio thread, so only the offline output is
    // rendered here; otherwise the caller gets silence.
    if (s.mixer && !s.device)
        s.mixer->Render(out);
    else
        std::fill(out.begin(), out.end(), 0.0f);
}

void CloseOutput() {
    State& s = S();
    if (s.device) {
        // Returns once the callback has finished: the mixer is ours again.
        SDL_CloseAudioDevice(s.device);
        s.device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Must come after the device is closed, because the callback uses this mixer until then. The
    // offline output has no device and is closed by this line alone. currentMusic is kept, so
    // FreshMixer can take the track up again on reopening.
    s.mixer.reset();
}

// True only for a real device; the offline output doesn't count.
bool OutputOpen() {
    return S().device != 0;
}

const std::vector<Record>& History() {
    return S().history;
}
void ClearHistory() {
    S().history.clear();
}

}  // namespace Engine::Audio
