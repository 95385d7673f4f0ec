#pragma once
// The tween pool and its frame step (stage 6). Tweens live in slots of a deque, so a slot's address
// stays put while callbacks create more; a handle is {slot, generation} and goes stale when its
// slot is freed. Running tweens touch no heap: their callbacks, shake paths and sequence timelines
// are allocated when they are made.
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "platform/tween.h"
#include "runtime/runtime.h"

namespace Engine {

class TweenSystem : public FrameSystem {
public:
    explicit TweenSystem(Runtime& runtime);
    ~TweenSystem() override;
    TweenSystem(const TweenSystem&) = delete;
    TweenSystem& operator=(const TweenSystem&) = delete;

    // The live runtime's tween system, made on first use; null without a runtime.
    static TweenSystem* Get();

    void OnTweens() override;

    enum class Kind : std::uint8_t {
        Move,
        MoveLocal,
        Scale,
        RotateZ,
        Shake,
        FadeSprite,
        FadeText,
        TintSprite,
        Float,
        Sequence
    };

    struct Entry {
        std::uint32_t slot = 0;  // the child tween; unused for a callback
        float start = 0;
        std::function<void()> callback;  // set for a callback entry
        bool fired = false;              // callback entry: fired in this loop
    };

    struct Slot {
        std::uint32_t generation = 1;
        bool used = false;
        bool killed = false;
        bool complete = false;
        bool paused = false;
        bool started = false;    // start values read
        bool fresh = false;      // made during this frame's step: first advances next frame
        bool childDone = false;  // in a sequence: completion called in the sequence's current loop
        std::int32_t parent = -1;
        Kind kind = Kind::Float;

        TweenTarget target;
        GameObject* object = nullptr;
        SpriteRenderer* sprite = nullptr;
        TextMesh* text = nullptr;
        float from[4] = {};
        float to[4] = {};
        std::function<float()> getter;
        std::function<void(float)> setter;
        std::function<void()> onComplete;

        float duration = 0;
        float delay = 0;
        double elapsed = 0;  // seconds advanced, delay included (double: long loops do not drift)
        int loops = 1;
        LoopType loopType = LoopType::Restart;
        Ease ease = kDefaultEase;
        UpdateMode update = UpdateMode::Scaled;

        // Shake: offsets from the start position and the time each is reached.
        std::vector<Vector3> shakePoints;
        std::vector<float> shakeTimes;
        bool snapping = false;

        // Sequence.
        std::vector<Entry> entries;
        float lastStart = 0;
        int cycle = -1;    // loop being played; -1 before the first advance
        float cursor = 0;  // position within the loop, seconds
    };

    // Used by the tween.h front end.
    std::uint32_t Create(Kind kind, TweenTarget target, float duration);
    Slot* Find(std::uint32_t index, std::uint32_t generation);
    bool IsActive(std::uint32_t index, std::uint32_t generation);
    void Kill(std::uint32_t index, bool complete);
    bool Place(std::uint32_t sequence, std::uint32_t child, float at, bool advanceEnd);
    bool PlaceCallback(std::uint32_t sequence, std::function<void()> callback, float at);
    void Shift(std::uint32_t sequence, float seconds);
    float SequenceEnd(const Slot& sequence) const;
    // Seconds a child takes in its sequence: its delay and its loops (an endless one counts once).
    float ChildSpan(const Slot& child) const;
    int KillTarget(const void* id, bool complete);
    bool IsTweening(const void* id) const;
    // Any slot not yet freed whose target is one of ids (killed ones waiting to be freed count).
    bool MayBeAimedAtAny(std::span<const void* const> ids) const;
    int KillAll(bool complete);
    int ActiveCount() const;
    // Seconds of one loop.
    float LoopDuration(const Slot& slot) const;
    Slot& At(std::uint32_t index) { return slots_[index]; }

private:
    void Advance(std::uint32_t index, float dt);
    // Plays slot index at e seconds past its delay; true when it reached its end.
    bool Goto(std::uint32_t index, double e, bool allowEndless);
    void Startup(Slot& s);
    void Apply(std::uint32_t index, float position, int cycle, bool backwards);
    void ApplyValue(Slot& s, float eased);
    void ApplyShake(Slot& s, float seconds);
    void SequenceTo(std::uint32_t index, float position, int cycle, bool backwards);
    // Walks the timeline to position; backwards marks a loop played in reverse (no callbacks).
    void SequenceChildren(std::uint32_t index, float position, bool backwards);
    // quiet: no completion callback (rewinding or playing backwards).
    void ChildTo(std::uint32_t sequence, std::uint32_t child, float local, bool quiet);
    // A new loop of a sequence: its callbacks and its children's completions may run again.
    void ResetLoop(std::uint32_t index);
    void Finish(std::uint32_t index);
    bool TargetAlive(const Slot& s) const;
    void Release(std::uint32_t index);
    void Free(std::uint32_t index);
    // Once nothing is walking the slots: frees what was released, and lets new tweens advance.
    void Settle();

    Runtime& runtime_;
    std::deque<Slot> slots_;
    // Each slot's target while it is in use, side by side: killing the tweens aimed at an object
    // (every pooled copy handed out does) walks this, not the slots.
    std::vector<const void*> targets_;
    // Each slot's used flag, side by side: the frame step skips the free slots without touching them.
    std::vector<std::uint8_t> inUse_;
    std::vector<std::uint32_t> freeSlots_;
    std::vector<std::uint32_t> pendingFree_;
    std::vector<std::uint32_t> freshSlots_;
    int depth_ = 0;  // > 0 while stepping or calling back: frees wait until it is 0
    std::function<void()> settle_;
};

}  // namespace Engine
