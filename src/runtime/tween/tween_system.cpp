// The tween pool: creation, the frame step, loops, sequences, completion and kills.
#include "runtime/tween/tween_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/log.h"
#include "platform/render.h"
#include "platform/time.h"

namespace Engine {

namespace {
// Keeps tweens in a pool of reused slots and moves them on each frame. OnTweens steps the slots
// that stand on their own: Advance adds the time, Goto turns it into a loop and a position, and
// Apply writes the value. For a sequence, Apply leads on to SequenceTo, SequenceChildren and
// ChildTo, which calls Goto for the steps inside. slots_, targets_ and inUse_ share one index and
// must grow together. Setters and callbacks may create or kill tweens midway, so OnTweens and the
// kill methods hold a Depth, and released slots are freed when the outermost one ends.
TweenSystem* g_system = nullptr;

// Returns b itself at the end, because a + (b - a) can miss it in float: from 100000000 to 1 the
// sum comes out as 0.
float Lerp(float a, float b, float t) {
    return t == 1 ? b : a + (b - a) * t;
}

// Frees wait while anything up the stack may still be walking a slot or running its callback.
class Depth {
public:
    Depth(int& depth, const std::function<void()>& atZero) : depth_(depth), atZero_(atZero) { ++depth_; }
    // Scopes nest, as when a callback inside OnTweens calls Kill; only the outermost one settles.
    ~Depth() {
        if (--depth_ == 0) atZero_();
    }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;

private:
    int& depth_;
    // Held by reference, so it must be given a function that outlives the scope, such as settle_.
    // A lambda passed directly would become a temporary that dies before the destructor runs.
    const std::function<void()>& atZero_;
};
}  // namespace

namespace {
// Room made ahead, so that play touches no heap for tweens: slots for this many tweens alive at
// once, each with room for a sequence's entries and a shake's swings (more grow on demand).
constexpr std::uint32_t kSlotsAhead = 32;
constexpr std::size_t kEntriesAhead = 8;
constexpr std::size_t kShakeAhead = 32;

void MakeRoom(TweenSystem::Slot& s) {
    s.entries.reserve(kEntriesAhead);
    s.shakePoints.reserve(kShakeAhead);
    s.shakeTimes.reserve(kShakeAhead);
}
}  // namespace

TweenSystem::TweenSystem(Runtime& runtime) : runtime_(runtime) {
    g_system = this;
    // Captures this, so the system must stay at one address for as long as settle_ is used.
    settle_ = [this] { Settle(); };
    slots_.resize(kSlotsAhead);
    targets_.resize(kSlotsAhead, nullptr);
    inUse_.resize(kSlotsAhead, 0);
    for (Slot& s : slots_) MakeRoom(s);
    // Handed out lowest first, as if each were made when first needed.
    for (std::uint32_t i = kSlotsAhead; i > 0; --i) freeSlots_.push_back(i - 1);
    freeSlots_.reserve(std::size_t{kSlotsAhead} * 2);
    pendingFree_.reserve(kSlotsAhead);
    freshSlots_.reserve(kSlotsAhead);
}

TweenSystem::~TweenSystem() {
    // Clears the pointer only if it is still this system's, so one constructed later stays
    // registered.
    if (g_system == this) g_system = nullptr;
}

// Falls back to the current Runtime when no system is registered. The result is null when there is
// no Runtime either, so callers must test it.
TweenSystem* TweenSystem::Get() {
    if (g_system) return g_system;
    Runtime* rt = Runtime::Current();
    return rt ? &rt->OwnedSystem<TweenSystem>() : nullptr;
}

void TweenSystem::Settle() {
    // Free adds to freeSlots_ and not to pendingFree_, so the list does not change while it is
    // walked.
    for (std::uint32_t i : pendingFree_) Free(i);
    pendingFree_.clear();
    // From the next frame step on, tweens made inside the scope are stepped like others.
    for (std::uint32_t i : freshSlots_) slots_[i].fresh = false;
    freshSlots_.clear();
}

// Takes the most recently freed slot, or grows the pool. The generation is left alone, since Free
// has already moved it on, and so are the callbacks, entries and shake data, which Free has
// emptied.
std::uint32_t TweenSystem::Create(Kind kind, TweenTarget target, float duration) {
    std::uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        MakeRoom(slots_.emplace_back());
        targets_.push_back(nullptr);
        inUse_.push_back(0);
    }
    Slot& s = slots_[index];
    s.used = true;
    inUse_[index] = 1;
    s.killed = s.complete = s.paused = s.started = s.childDone = false;
    s.parent = -1;
    s.kind = kind;
    s.target = std::move(target);
    targets_[index] = s.target.id;
    s.object = nullptr;
    s.sprite = nullptr;
    s.text = nullptr;
    std::fill(std::begin(s.from), std::end(s.from), 0.0f);
    std::fill(std::begin(s.to), std::end(s.to), 0.0f);
    // Written so that a NaN duration also becomes 0, as a negative one does.
    s.duration = duration > 0 ? duration : 0;
    s.delay = 0;
    s.elapsed = 0;
    s.loops = 1;
    s.loopType = LoopType::Restart;
    s.ease = kDefaultEase;
    s.update = UpdateMode::Scaled;
    s.snapping = false;
    s.lastStart = 0;
    // No loop has played yet, so SequenceTo has no earlier loop to finish on its first call.
    s.cycle = -1;
    s.cursor = 0;
    // A tween made from a callback waits for the scope to end. Otherwise it would move in the same
    // frame or not depending on whether its slot lies ahead of the frame loop or behind it.
    s.fresh = depth_ > 0;
    if (s.fresh) freshSlots_.push_back(index);
    return index;
}

TweenSystem::Slot* TweenSystem::Find(std::uint32_t index, std::uint32_t generation) {
    if (index >= slots_.size()) return nullptr;
    Slot& s = slots_[index];
    // Killed and completed slots are still found until they are freed; callers that care must test
    // those flags themselves.
    return s.used && s.generation == generation ? &s : nullptr;
}

bool TweenSystem::IsActive(std::uint32_t index, std::uint32_t generation) {
    const Slot* s = Find(index, generation);
    return s && !s->killed && !s->complete;
}

float TweenSystem::LoopDuration(const Slot& s) const {
    return s.kind == Kind::Sequence ? SequenceEnd(s) : s.duration;
}

// The time a step takes up in its sequence. The delay counts once and an endless step counts as
// one loop: a delay of 0.2 with 3 loops of 0.5 seconds gives 1.7.
float TweenSystem::ChildSpan(const Slot& c) const {
    const float loops = c.loops > 0 ? static_cast<float>(c.loops) : 1.0f;
    return c.delay + LoopDuration(c) * loops;
}

float TweenSystem::SequenceEnd(const Slot& s) const {
    // Starts from the stored duration so that a trailing interval counts. Steps are measured again
    // because their delay or loops may have been changed after they were placed.
    float end = s.duration;
    for (const Entry& e : s.entries) {
        if (e.callback) {
            end = std::max(end, e.start);
            continue;
        }
        end = std::max(end, e.start + ChildSpan(slots_[e.slot]));
    }
    return end;
}

bool TweenSystem::Place(std::uint32_t sequence, std::uint32_t child, float at, bool advanceEnd) {
    Slot& s = slots_[sequence];
    if (s.kind != Kind::Sequence || s.started || s.killed || s.complete) {
        Debug::LogWarning("A tween can only be placed in a sequence that has not started");
        return false;
    }
    if (child >= slots_.size() || child == sequence) return false;
    Slot& c = slots_[child];
    if (!c.used || c.killed || c.complete || c.started || c.parent >= 0) {
        Debug::LogWarning("Only a new tween that is in no other sequence can be placed in a sequence");
        return false;
    }
    // From here on the frame step, Kill and KillAll pass the child over; its sequence drives it
    // and frees it.
    c.parent = static_cast<std::int32_t>(sequence);
    at = std::max(0.0f, at);
    Entry entry;
    entry.slot = child;
    entry.start = at;
    // Kept sorted by start time (stable), so playing forwards walks them in time order.
    auto pos = std::upper_bound(s.entries.begin(), s.entries.end(), at,
                                [](float t, const Entry& e) { return t < e.start; });
    s.entries.insert(pos, std::move(entry));
    s.lastStart = at;
    // The length only grows: inserting 0.5 seconds at 0.2 leaves a one second sequence at one
    // second.
    const float end = at + ChildSpan(c);
    if (advanceEnd || end > s.duration) s.duration = std::max(s.duration, end);
    return true;
}

bool TweenSystem::PlaceCallback(std::uint32_t sequence, std::function<void()> callback, float at) {
    Slot& s = slots_[sequence];
    // An empty callback must be refused, because an entry without one is read as a tween step and
    // its slot would be used.
    if (s.kind != Kind::Sequence || s.started || s.killed || s.complete || !callback) return false;
    at = std::max(0.0f, at);
    Entry entry;
    entry.start = at;
    entry.callback = std::move(callback);
    auto pos = std::upper_bound(s.entries.begin(), s.entries.end(), at,
                                [](float t, const Entry& e) { return t < e.start; });
    s.entries.insert(pos, std::move(entry));
    s.duration = std::max(s.duration, at);
    return true;
}

// Moves starts, end and lastStart by the same amount, so the entries stay sorted and a later Join
// still lines up. Shifting starts 0 and 0.5 with end 0.8 by 0.2 gives 0.2, 0.7 and 1.
void TweenSystem::Shift(std::uint32_t sequence, float seconds) {
    Slot& s = slots_[sequence];
    if (s.kind != Kind::Sequence || s.started || seconds <= 0) return;
    for (Entry& e : s.entries) e.start += seconds;
    s.duration += seconds;
    s.lastStart += seconds;
}

bool TweenSystem::TargetAlive(const Slot& s) const {
    return s.target.Alive();
}

void TweenSystem::Release(std::uint32_t index) {
    Slot& s = slots_[index];
    if (!s.used || s.killed) return;
    // Marked at once so that loops further up the stack stop using the slot. The test above also
    // keeps an index from being queued twice. No callback runs here.
    s.killed = true;
    if (depth_ > 0)
        pendingFree_.push_back(index);
    else
        Free(index);
}

void TweenSystem::Free(std::uint32_t index) {
    Slot& s = slots_[index];
    if (!s.used) return;
    // A sequence owns its steps, so they go with it, nested sequences included.
    for (Entry& e : s.entries)
        if (!e.callback) {
            slots_[e.slot].killed = true;
            Free(e.slot);
        }
    s.used = false;
    inUse_[index] = 0;
    s.killed = true;
    // Makes existing handles to this slot stale. On wrapping round, 0 is skipped because it marks
    // an empty handle.
    if (++s.generation == 0) s.generation = 1;
    // Emptying the functions drops whatever they captured now, not when the slot is next used.
    s.getter = nullptr;
    s.setter = nullptr;
    s.onComplete = nullptr;
    s.target = {};
    targets_[index] = nullptr;
    s.entries.clear();
    s.shakePoints.clear();
    s.shakeTimes.clear();
    freeSlots_.push_back(index);
}

void TweenSystem::OnTweens() {
    Depth depth(depth_, settle_);
    const float scaled = Time::DeltaTime();
    const float unscaled = Time::UnscaledDeltaTime();
    // Taken once, so slots added by callbacks during the walk are not visited in this frame.
    const std::size_t count = slots_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Most slots are free: jump to the next one in use (a callback may have grown the flags).
        const std::uint8_t* from = inUse_.data() + i;
        // Searches for the byte 1, so inUse_ must hold exactly 1 for a used slot. From i = 3 with
        // the next used slot at 7, the offset is 4 and i becomes 7.
        const void* next = std::memchr(from, 1, count - i);
        if (!next) break;
        i += static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - from);
        Slot& s = slots_[i];
        if (s.killed || s.complete || s.parent >= 0 || s.fresh || s.paused) continue;
        const auto index = static_cast<std::uint32_t>(i);
        if (!TargetAlive(s)) {
            // A tween whose target is gone ends quietly, without onComplete.
            Release(index);
            continue;
        }
        Advance(index, s.update == UpdateMode::Unscaled ? unscaled : scaled);
    }
}

void TweenSystem::Advance(std::uint32_t index, float dt) {
    Slot& s = slots_[index];
    s.elapsed += dt;
    // Time beyond the delay is kept: with a delay of 0.5, an elapsed time of 0.6 plays from 0.1.
    // Until the delay is over, Startup has not run either.
    const double e = s.elapsed - s.delay;
    if (e < 0) return;
    // A setter or callback inside Goto may have killed the tween, and then it must not complete as
    // well.
    if (Goto(index, e, true) && !s.killed) Finish(index);
}

// Runs once, from the first Goto, and fixes the start values for all loops. For a sequence,
// started also closes it to further placing.
void TweenSystem::Startup(Slot& s) {
    s.started = true;
    switch (s.kind) {
        case Kind::Move: {
            const Vector3 p = s.object->Position();
            s.from[0] = p.x, s.from[1] = p.y, s.from[2] = p.z;
            break;
        }
        case Kind::MoveLocal:
        case Kind::Shake: {
            // For a shake this is the resting position that the offsets are added to and that it
            // returns to at the end.
            const Vector3 p = s.object->LocalPosition();
            s.from[0] = p.x, s.from[1] = p.y, s.from[2] = p.z;
            break;
        }
        case Kind::Scale: {
            const Vector3 p = s.object->LocalScale();
            s.from[0] = p.x, s.from[1] = p.y, s.from[2] = p.z;
            break;
        }
        case Kind::RotateZ:
            s.from[0] = s.object->RotationZ();
            break;
        case Kind::FadeSprite:
            s.from[0] = s.sprite->color.a;
            break;
        case Kind::FadeText:
            s.from[0] = s.text->color.a;
            break;
        case Kind::TintSprite: {
            const Color c = s.sprite->color;
            s.from[0] = c.r, s.from[1] = c.g, s.from[2] = c.b, s.from[3] = c.a;
            break;
        }
        case Kind::Float:
            s.from[0] = s.getter ? s.getter() : 0.0f;
            break;
        case Kind::Sequence:
            break;
    }
}

// Puts the tween at e seconds after its delay and returns whether its last loop has ended. With
// loops of 0.5 seconds and a count of 3, e = 1.2 is cycle 2 at t = 0.4.
bool TweenSystem::Goto(std::uint32_t index, double e, bool allowEndless) {
    Slot& s = slots_[index];
    if (!s.started) Startup(s);
    const double d = LoopDuration(s);
    int loops = s.loops;
    // An endless tween may loop on only when stepped by itself. In a sequence or a completing kill
    // it plays one loop, or its end would never come.
    if (loops == 0 || (loops < 0 && !allowEndless)) loops = 1;
    bool finished = false;
    int cycle = 0;
    float t = 1;
    // Without a length there is nothing to divide by, so it goes straight to the end of the last
    // loop.
    if (d <= 0) {
        finished = true;
        cycle = loops > 0 ? loops - 1 : 0;
    } else if (loops > 0 && e >= d * loops) {
        finished = true;
        // The last cycle decides where a yoyo stops: with 2 loops it is cycle 1, which runs
        // backwards, so t = 1 becomes position 0, the start value.
        cycle = loops - 1;
    } else {
        const double c = std::floor(e / d);
        cycle = static_cast<int>(c);
        t = static_cast<float>(std::clamp((e - c * d) / d, 0.0, 1.0));
    }
    const bool backwards = s.loopType == LoopType::Yoyo && cycle % 2 == 1;
    Apply(index, backwards ? 1 - t : t, cycle, backwards);
    return finished;
}

// The ease shapes plain values here. A shake applies it to each swing instead, and a sequence
// passes its position on linearly, leaving easing to its steps.
void TweenSystem::Apply(std::uint32_t index, float position, int cycle, bool backwards) {
    Slot& s = slots_[index];
    switch (s.kind) {
        case Kind::Sequence:
            SequenceTo(index, position * LoopDuration(s), cycle, backwards);
            break;
        case Kind::Shake:
            ApplyShake(s, position * s.duration);
            break;
        default:
            ApplyValue(s, Easing::Evaluate(s.ease, position));
            break;
    }
}

void TweenSystem::ApplyValue(Slot& s, float eased) {
    float v[4];
    // Channels that a kind does not use go from 0 to 0, so computing all four is harmless.
    for (int i = 0; i < 4; ++i) v[i] = Lerp(s.from[i], s.to[i], eased);
    switch (s.kind) {
        case Kind::Move:
            s.object->SetPosition({v[0], v[1], v[2]});
            break;
        case Kind::MoveLocal:
            s.object->SetLocalPosition({v[0], v[1], v[2]});
            break;
        case Kind::Scale:
            s.object->SetLocalScale({v[0], v[1], v[2]});
            break;
        case Kind::RotateZ:
            s.object->SetRotationZ(v[0]);
            break;
        case Kind::FadeSprite:
            s.sprite->color.a = v[0];
            break;
        case Kind::FadeText:
            s.text->color.a = v[0];
            break;
        case Kind::TintSprite:
            s.sprite->color = {v[0], v[1], v[2], v[3]};
            break;
        case Kind::Float:
            if (s.setter) s.setter(v[0]);
            break;
        case Kind::Shake:
        case Kind::Sequence:
            break;
    }
}

// Each time in shakeTimes is the end of its swing. With ends 0.1, 0.3, 0.6 and 1, 0.45 seconds
// falls in the third swing, halfway from the second point to the third.
void TweenSystem::ApplyShake(Slot& s, float seconds) {
    Vector3 offset;
    const std::size_t n = s.shakePoints.size();
    if (n > 0) {
        std::size_t k = 0;
        while (k + 1 < n && seconds >= s.shakeTimes[k]) ++k;
        const float begin = k == 0 ? 0 : s.shakeTimes[k - 1];
        const float length = s.shakeTimes[k] - begin;
        // Swings of no length, as in a shake of duration 0, count as ended, so the offset is the
        // final zero.
        const float t = length > 0 ? std::clamp((seconds - begin) / length, 0.0f, 1.0f) : 1.0f;
        const float eased = Easing::Evaluate(s.ease, t);
        const Vector3 a = k == 0 ? Vector3{} : s.shakePoints[k - 1];
        const Vector3 b = s.shakePoints[k];
        offset = {Lerp(a.x, b.x, eased), Lerp(a.y, b.y, eased), Lerp(a.z, b.z, eased)};
    }
    Vector3 p{s.from[0] + offset.x, s.from[1] + offset.y, s.from[2] + offset.z};
    // Rounds the resulting position, not the offset, so an object that rests between whole units
    // snaps as well.
    if (s.snapping) p = {std::round(p.x), std::round(p.y), std::round(p.z)};
    s.object->SetLocalPosition(p);
}

void TweenSystem::SequenceTo(std::uint32_t index, float position, int cycle, bool backwards) {
    Slot& s = slots_[index];
    if (s.cycle != cycle) {
        if (s.cycle >= 0) {
            // Finish the loop that was playing, in its direction, before the next one begins.
            const bool wasBackwards = s.loopType == LoopType::Yoyo && s.cycle % 2 == 1;
            // A frame can jump over the end of a loop; this lets the steps and callbacks left in
            // it still take effect.
            SequenceChildren(index, wasBackwards ? 0 : LoopDuration(s), wasBackwards);
            if (s.killed) return;
            if (s.loopType == LoopType::Restart) {
                // Rewinds in reverse order, so where several steps drive the same property, the
                // earliest one writes last and its start value remains.
                for (auto it = s.entries.rbegin(); it != s.entries.rend(); ++it)
                    if (!it->callback && slots_[it->slot].started) Apply(it->slot, 0, 0, false);
                s.cursor = 0;
            }
            // Without this, callbacks and onComplete of steps would run in the first loop only.
            ResetLoop(index);
        }
        s.cycle = cycle;
    }
    SequenceChildren(index, position, backwards);
}

void TweenSystem::ResetLoop(std::uint32_t index) {
    for (Entry& e : slots_[index].entries) {
        e.fired = false;
        if (e.callback) continue;
        Slot& c = slots_[e.slot];
        c.childDone = false;
        if (c.kind == Kind::Sequence) ResetLoop(e.slot);
    }
}

void TweenSystem::SequenceChildren(std::uint32_t index, float position, bool backwards) {
    Slot& s = slots_[index];
    // The direction comes from the last position, not from backwards, which only says whether the
    // loop itself runs in reverse.
    const bool forward = position >= s.cursor;
    s.cursor = position;
    if (forward) {
        for (std::size_t k = 0; k < s.entries.size(); ++k) {
            Entry& e = s.entries[k];
            // Entries are sorted by start, so none after this one has begun.
            if (e.start > position) break;
            if (e.callback) {
                if (!e.fired && !backwards) {
                    e.fired = true;
                    e.callback();
                }
            } else {
                ChildTo(index, e.slot, position - e.start, backwards);
            }
            // A callback or a dead target may have ended the sequence, and the remaining steps
            // must not be touched.
            if (s.killed) return;
        }
    } else {
        for (std::size_t k = s.entries.size(); k-- > 0;) {
            Entry& e = s.entries[k];
            // Callbacks do not fire in reverse, and a step that never started has nothing to undo.
            if (e.callback || !slots_[e.slot].started) continue;
            // Steps that end before the new position keep their end state; the step holding the
            // position is applied last, so it decides the shared values.
            if (e.start + ChildSpan(slots_[e.slot]) <= position) continue;
            // Take moves over 0 to 1 and 1 to 2, going back to 0.7: the second is put at its own
            // start first, then the first at 0.7, which is what remains.
            ChildTo(index, e.slot, std::max(0.0f, position - e.start), true);
            if (s.killed) return;
        }
    }
}

void TweenSystem::ChildTo(std::uint32_t sequence, std::uint32_t child, float local, bool quiet) {
    Slot& c = slots_[child];
    if (!TargetAlive(c)) {
        // One dead target ends the sequence that holds the step, without its onComplete.
        // SequenceChildren sees the killed flag and stops.
        Release(sequence);
        return;
    }
    // A child that already reached its end in this loop stays as it left things.
    if (c.childDone && !quiet) return;
    float e = local - c.delay;
    // Positions are sums and differences of float step lengths and can fall a hair short of a
    // step's own end; within that hair the step has ended.
    const float end = LoopDuration(c) * (c.loops > 0 ? static_cast<float>(c.loops) : 1.0f);
    if (e < end && end - e < 1e-4f) e = end;
    if (e < 0) {
        // Still inside its delay: a step that had already started is held at its start value, and
        // one that had not stays untouched.
        if (c.started) Apply(child, 0, 0, false);
        return;
    }
    const bool done = Goto(child, e, false);
    if (slots_[sequence].killed) return;
    // Reported once per loop of the sequence and not while playing backwards. The function stays
    // in place, since the next loop may call it again, and the slot is not marked complete.
    if (done && !c.childDone && !quiet) {
        c.childDone = true;
        if (c.onComplete) c.onComplete();
    }
}

void TweenSystem::Finish(std::uint32_t index) {
    Slot& s = slots_[index];
    // Set before the callback, so a Kill from inside it does nothing and the tween no longer
    // counts as active.
    s.complete = true;
    // Moved out so that the running function does not live in the slot it belongs to.
    std::function<void()> callback = std::move(s.onComplete);
    s.onComplete = nullptr;
    if (callback) callback();
    Release(index);
}

// Completing plays to the end and runs onComplete; otherwise the tween stops where it is. Steps of
// a sequence are refused.
void TweenSystem::Kill(std::uint32_t index, bool complete) {
    Depth depth(depth_, settle_);
    Slot& s = slots_[index];
    if (!s.used || s.killed || s.complete || s.parent >= 0) return;
    if (!complete || !TargetAlive(s)) {
        Release(index);
        return;
    }
    // Jump to the end of the last loop (an endless tween ends as after one loop).
    const int loops = s.loops > 0 ? s.loops : 1;
    // With 3 loops of 0.5 seconds this goes to 1.5. In a sequence, callbacks that have not fired
    // in the current loop run on the way.
    Goto(index, static_cast<double>(LoopDuration(s)) * loops, false);
    if (!s.killed) Finish(index);
}

int TweenSystem::KillTarget(const void* id, bool complete) {
    const std::size_t count = targets_.size();
    // A null id must not be searched for, as it would match the free slots.
    const std::size_t first =
        id ? static_cast<std::size_t>(std::find(targets_.begin(), targets_.end(), id) - targets_.begin())
           : count;
    if (first == count) return 0;
    // Held around the whole loop, so slots killed here are not reused by callbacks before the walk
    // is over.
    Depth depth(depth_, settle_);
    int killed = 0;
    for (std::size_t i = first; i < count; ++i) {
        if (targets_[i] != id) continue;
        const Slot& s = slots_[i];
        // Tests what Kill would refuse, so that the count covers only tweens it really ends.
        if (!s.used || s.killed || s.complete || s.parent >= 0 || s.target.id != id) continue;
        Kill(static_cast<std::uint32_t>(i), complete);
        ++killed;
    }
    return killed;
}

bool TweenSystem::IsTweening(const void* id) const {
    if (!id) return false;
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        if (targets_[i] != id) continue;
        const Slot& s = slots_[i];
        if (s.used && !s.killed && !s.complete && s.parent < 0 && s.target.Alive()) return true;
    }
    return false;
}

bool TweenSystem::MayBeAimedAtAny(std::span<const void* const> ids) const {
    // Null entries are skipped, so a null among the ids does not match free slots.
    for (const void* target : targets_)
        if (target && std::find(ids.begin(), ids.end(), target) != ids.end()) return true;
    return false;
}

int TweenSystem::KillAll(bool complete) {
    Depth depth(depth_, settle_);
    int killed = 0;
    const std::size_t count = slots_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Slot& s = slots_[i];
        // A sequence counts as one; its steps are passed over here and freed along with it.
        if (!s.used || s.killed || s.complete || s.parent >= 0) continue;
        Kill(static_cast<std::uint32_t>(i), complete);
        ++killed;
    }
    return killed;
}

// Counts steps inside sequences as well, so a sequence of two tweens adds 3 here but only 1 to the
// result of KillAll.
int TweenSystem::ActiveCount() const {
    int n = 0;
    for (const Slot& s : slots_)
        if (s.used && !s.killed && !s.complete) ++n;
    return n;
}

}  // namespace Engine
