// Mixing on the audio thread: commands in, voices and music summed, volumes and limiter applied.
#include "runtime/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace Engine::Audio {

namespace {
constexpr float kPitchGlideSeconds = 0.08f;
constexpr float kDuckSeconds = 0.25f;
constexpr float kLimiterReleaseSeconds = 0.25f;

// Moves by at most one step and stops exactly at the target, so fades do not overshoot.
float Toward(float value, float target, float step) {
    return value < target ? std::min(target, value + step) : std::max(target, value - step);
}
}  // namespace

// A ring for one writing and one reading thread, without locks. The counters only go up and their
// difference is the number waiting: written 10 and read 7 means three. A full queue refuses the
// command.
bool CommandQueue::Push(const Command& command) {
    const std::size_t written = written_.load(std::memory_order_relaxed);
    if (written - read_.load(std::memory_order_acquire) >= kSize) return false;
    slots_[written % kSize] = command;
    // Released only after the slot is filled, so a reader that sees the new count also sees the
    // whole command.
    written_.store(written + 1, std::memory_order_release);
    return true;
}

bool CommandQueue::Pop(Command& command) {
    const std::size_t read = read_.load(std::memory_order_relaxed);
    if (read == written_.load(std::memory_order_acquire)) return false;
    command = slots_[read % kSize];
    // The slot is handed back only after it has been copied; earlier, the writer could overwrite
    // it in mid-read.
    read_.store(read + 1, std::memory_order_release);
    return true;
}

void Mixer::Start(const Command& command) {
    if (command.sound.loop) {
        // A loop is one continuous sound (an engine): playing it again keeps the one that plays.
        for (Voice& v : voices_)
            if (v.active && v.group == command.group) {
                v.gain = command.gain;
                v.ownPitch = command.pitch;
                return;
            }
    }
    Voice* slot = nullptr;
    for (Voice& v : voices_)
        if (!v.active) {
            slot = &v;
            break;
        }
    if (!slot) {
        // Every voice busy: the one-shot furthest along gives way; loops are never cut.
        for (Voice& v : voices_)
            if (!v.sound.loop && (!slot || v.position > slot->position)) slot = &v;
    }
    // Every voice is an active loop, so the new sound is dropped.
    if (!slot) return;
    Voice v;
    v.active = true;
    v.group = command.group;
    v.sound = command.sound;
    v.gain = command.gain;
    v.ownPitch = command.pitch;
    // Starts at the final pitch, so only later changes glide.
    v.pitch = command.pitch * groupPitch_[command.group % kGroups];
    *slot = v;
}

// Two slots take turns: the old track gets target 0 and fades out while the new one fades in from
// 0 in the other slot. Asking for the track that is already playing changes nothing, and a null
// score only fades out.
void Mixer::StartMusic(const Score* score) {
    MusicSlot& current = music_[currentMusic_];
    if (current.score == score && current.target > 0) return;
    current.target = 0;
    if (!score) return;
    currentMusic_ = 1 - currentMusic_;
    MusicSlot& next = music_[currentMusic_];
    next.score = score;
    next.player = ScorePlayer{};
    next.gain = 0;
    next.target = 1;
}

void Mixer::Apply(const Command& command) {
    switch (command.kind) {
        case Command::Kind::Play:
            Start(command);
            break;
        case Command::Kind::Stop:
            for (Voice& v : voices_)
                if (v.group == command.group) v.active = false;
            break;
        case Command::Kind::StopEverything:
            for (Voice& v : voices_) v.active = false;
            for (MusicSlot& m : music_) m = MusicSlot{};
            break;
        case Command::Kind::SetPitch:
            // The group's pitch outlives its voices: Stop and StopEverything leave it alone, and
            // sounds started later still use it.
            groupPitch_[command.group % kGroups] = command.pitch;
            break;
        case Command::Kind::PlayMusic:
            StartMusic(command.score);
            break;
    }
}

// Takes at most kBlock samples, which Render ensures. Pitch, fades and ducking move once per
// block; the limiter works on each sample.
void Mixer::MixBlock(std::span<float> out) {
    const float blockSeconds = static_cast<float>(out.size()) / kSampleRate;
    const std::span<float> effects(effects_.data(), out.size());
    const std::span<float> score(score_.data(), out.size());
    std::fill(effects.begin(), effects.end(), 0.0f);
    std::fill(score.begin(), score.end(), 0.0f);

    // The share of the remaining gap closed in this block. A block of 0.02 s gives 0.25, so a
    // change from 1 to 2 passes through 1.25 and then 1.4375.
    const float glide = std::min(1.0f, blockSeconds / kPitchGlideSeconds);
    for (Voice& v : voices_) {
        if (!v.active) continue;
        const float target = v.ownPitch * groupPitch_[v.group % kGroups];
        v.pitch += (target - v.pitch) * glide;
        // A sound on the music bus is mixed with the score, so music volume and ducking apply to
        // it as well.
        Audio::Render(v.sound, v.gain, v.pitch, v.position, v.sound.bus == Bus::Music ? score : effects,
                      v.state);
        // Counts output samples whatever the pitch, so a one-shot played higher lasts just as long
        // and matches the length the game thread tracks.
        v.position += out.size();
        if (!v.sound.loop && v.position >= LengthInSamples(v.sound)) v.active = false;
    }
    const float fade = blockSeconds / kCrossfadeSeconds;
    for (MusicSlot& m : music_) {
        if (!m.score) continue;
        m.gain = Toward(m.gain, m.target, fade);
        if (m.gain <= 0 && m.target <= 0) {
            m.score = nullptr;
            continue;
        }
        RenderScore(*m.score, m.gain, m.player, score);
    }
    // The step is scaled to the distance between full and ducked level, so the whole change takes
    // kDuckSeconds whatever the ducked share is.
    duck_ = Toward(duck_, parameters_.ducked.load(std::memory_order_relaxed) ? kDuckedShare : 1.0f,
                   blockSeconds * (1 - kDuckedShare) / kDuckSeconds);

    const float musicVolume = std::clamp(parameters_.musicVolume.load(std::memory_order_relaxed), 0.0f, 1.0f);
    const float effectsVolume =
        std::clamp(parameters_.effectsVolume.load(std::memory_order_relaxed), 0.0f, 1.0f);
    const bool muted = parameters_.muted.load(std::memory_order_relaxed);
    // Gain regained per sample: a full rise from 0 to 1 would take 0.25 s, and one from 0.5 takes
    // half that.
    const float release = 1.0f / (kLimiterReleaseSeconds * kSampleRate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float sum = effects[i] * effectsVolume + score[i] * musicVolume * duck_;
        // Instant attack, slow release: never above the ceiling, and no pumping on a single peak.
        limiterGain_ = std::min(1.0f, limiterGain_ + release);
        // Lowers the gain just enough for this sample: with a ceiling of 0.9, a sum of 2 gives
        // 0.45.
        if (std::fabs(sum) * limiterGain_ > kLimiterCeiling) limiterGain_ = kLimiterCeiling / std::fabs(sum);
        // Muting is applied last, so voices, fades and music keep moving in silence and are at the
        // right place when sound returns.
        out[i] = muted ? 0.0f : sum * limiterGain_;
    }
}

// Waiting commands are applied before any mixing, so they take effect from the first sample of
// this call.
void Mixer::Render(std::span<float> out) {
    Command command;
    while (queue_.Pop(command)) Apply(command);
    for (std::size_t at = 0; at < out.size(); at += kBlock)
        MixBlock(out.subspan(at, std::min(kBlock, out.size() - at)));
}

// Calls Render block by block, so commands that arrive during a long buffer are picked up at the
// next block.
void Mixer::RenderPcm(std::span<std::int16_t> out) {
    for (std::size_t at = 0; at < out.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, out.size() - at);
        const std::span<float> block(pcmScratch_.data(), n);
        Render(block);
        // The clamp comes before the conversion because a float outside the 16-bit range has no
        // defined result when cast.
        for (std::size_t i = 0; i < n; ++i)
            out[at + i] = static_cast<std::int16_t>(std::clamp(block[i], -1.0f, 1.0f) * 32767.0f);
    }
}

}  // namespace Engine::Audio
