// The tween front end of tween.h: handles, sequence building and the tween factories.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/log.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "runtime/tween/tween_system.h"

namespace Engine {

using Kind = TweenSystem::Kind;
using Slot = TweenSystem::Slot;

// Turns calls on tween handles into changes to the pool's slots, and builds new tweens. A handle
// holds just a slot index and a generation, so the slot is looked up again on use, and a handle
// whose slot has been freed finds nothing and has no effect. Factories claim a slot through Make
// and fill in the fields of their kind, leaving start values for the system to read when the tween
// first plays. Setters go through Live, which also turns away finished tweens. Sequence calls work
// out start times and hand the placing to TweenSystem. Generation 0 marks an empty handle.
struct TweenAccess {
    static Tween Make(std::uint32_t index, std::uint32_t generation) {
        Tween t;
        t.index_ = index;
        t.generation_ = generation;
        return t;
    }
    static Sequence MakeSequence(std::uint32_t index, std::uint32_t generation) {
        Sequence s;
        s.index_ = index;
        s.generation_ = generation;
        return s;
    }
    static Slot* Find(const Tween& t) {
        if (!t.generation_) return nullptr;
        TweenSystem* sys = TweenSystem::Get();
        return sys ? sys->Find(t.index_, t.generation_) : nullptr;
    }
    static std::uint32_t Index(const Tween& t) { return t.index_; }
};

namespace {
// A slot that can still be configured: made, and neither finished nor killed.
Slot* Live(const Tween& t) {
    // Kill and Finish mark a slot before it is freed, so a matching generation alone does not
    // prove that the tween still plays.
    Slot* s = TweenAccess::Find(t);
    return s && !s->killed && !s->complete ? s : nullptr;
}

struct Made {
    TweenSystem* system = nullptr;
    Slot* slot = nullptr;
    std::uint32_t index = 0;
    Tween handle;
};

// Without a system it logs and returns a Made whose slot is null. Each caller tests for that and
// returns an empty handle, on which later calls do nothing.
Made Make(Kind kind, TweenTarget target, float duration) {
    Made m;
    m.system = TweenSystem::Get();
    if (!m.system) {
        Debug::LogError("A tween needs a running engine");
        return m;
    }
    m.index = m.system->Create(kind, std::move(target), duration);
    m.slot = &m.system->At(m.index);
    m.handle = TweenAccess::Make(m.index, m.slot->generation);
    return m;
}

void SetTo(Slot& s, Vector3 v) {
    s.to[0] = v.x, s.to[1] = v.y, s.to[2] = v.z;
}

// No start value is read here: Startup takes it on the first step, so a delayed or sequenced tween
// begins from wherever the object is by then.
Tween MakeObjectTween(Kind kind, GameObject& target, Vector3 to, float duration) {
    Made m = Make(kind, TweenTarget(target), duration);
    if (!m.slot) return {};
    m.slot->object = &target;
    SetTo(*m.slot, to);
    return m.handle;
}

// The path of a shake: offsets that swing to alternating sides, each turned by up to randomness
// degrees from the opposite direction, decaying to nothing when fading out, and ending at zero.
void BuildShake(Slot& s, float duration, Vector3 strength, int vibrato, float randomness, bool fadeOut,
                bool planar) {
    constexpr float kDeg = std::numbers::pi_v<float> / 180;
    randomness = std::clamp(randomness, 0.0f, 180.0f);
    // At least two swings, so one with an offset comes before the last, which stays at zero. A
    // vibrato of 10 over 0.5 seconds gives 5.
    const int count = std::max(2, static_cast<int>(static_cast<float>(vibrato) * duration));
    s.shakePoints.resize(static_cast<std::size_t>(count));
    s.shakeTimes.resize(static_cast<std::size_t>(count));
    float angle = Random::Range(0.0f, 360.0f);
    float total = 0;
    for (int i = 0; i < count; ++i) {
        const float n = static_cast<float>(count);
        // Fading shakes also slow down: later swings take longer.
        const float weight = fadeOut ? static_cast<float>(i + 1) / n : 1.0f / n;
        // With 4 fading swings the weights 0.25, 0.5, 0.75 and 1 add up to 2.5, so over one second
        // the swings end at 0.1, 0.3, 0.6 and 1.
        total += weight;
        s.shakeTimes[static_cast<std::size_t>(i)] = total;
        Vector3 p;
        if (i < count - 1) {
            // Turning by 180 degrees flips the side: with randomness 0, an angle of 30 goes to
            // -150 and then -330, which stays on one line.
            if (i > 0) angle = angle - 180 + Random::Range(-randomness, randomness);
            const float fade = fadeOut ? 1 - static_cast<float>(i) / n : 1.0f;
            // Depth takes the sine of its own random turn, so randomness 90 can reach full
            // strength and 0 keeps the shake flat.
            const float z = planar ? 0.0f : std::sin(Random::Range(-randomness, randomness) * kDeg);
            p = {std::cos(angle * kDeg) * strength.x * fade, std::sin(angle * kDeg) * strength.y * fade,
                 z * strength.z * fade};
        }
        s.shakePoints[static_cast<std::size_t>(i)] = p;
    }
    for (float& t : s.shakeTimes) t = t / total * duration;
    // Rounding in the division could leave the last swing ending a hair off the tween's duration.
    s.shakeTimes.back() = duration;
}
}  // namespace

// Handles.

bool Tween::IsActive() const {
    return Live(*this) != nullptr;
}
bool Tween::IsPlaying() const {
    const Slot* s = Live(*this);
    return s && !s->paused;
}
Tween& Tween::SetEase(Ease ease) {
    if (Slot* s = Live(*this)) s->ease = ease;
    return *this;
}
Tween& Tween::SetDelay(float seconds) {
    // The delay is subtracted afresh on each step, so a change still takes effect while the tween
    // waits.
    if (Slot* s = Live(*this)) s->delay = std::max(0.0f, seconds);
    return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
    if (Slot* s = Live(*this)) {
        // Any negative count means endless and is stored as -1; 0 becomes 1, so a tween plays at
        // least once.
        s->loops = loops < 0 ? -1 : std::max(1, loops);
        s->loopType = type;
    }
    return *this;
}
Tween& Tween::SetUpdate(UpdateMode mode) {
    if (Slot* s = Live(*this)) s->update = mode;
    return *this;
}
Tween& Tween::SetTarget(TweenTarget target) {
    if (Slot* s = Live(*this)) s->target = std::move(target);
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> callback) {
    if (Slot* s = Live(*this)) s->onComplete = std::move(callback);
    return *this;
}
void Tween::Pause() {
    // The frame step skips paused slots, which freezes their elapsed time. A tween inside a
    // sequence is not stepped there and follows the sequence's position instead.
    if (Slot* s = Live(*this)) s->paused = true;
}
void Tween::Play() {
    if (Slot* s = Live(*this)) s->paused = false;
}
void Tween::Complete() {
    Kill(true);
}
void Tween::Kill(bool complete) {
    // A tween inside a sequence passes Live, but TweenSystem::Kill leaves it alone because its
    // sequence owns it.
    if (Live(*this)) TweenSystem::Get()->Kill(index_, complete);
}
float Tween::Duration(bool includeLoops) const {
    // Find rather than Live, so a tween can still answer inside its own onComplete, when it is
    // already marked complete.
    const Slot* s = TweenAccess::Find(*this);
    if (!s) return 0;
    const float loop = TweenSystem::Get()->LoopDuration(*s);
    if (!includeLoops) return loop;
    // The delay is not counted: 0.5 seconds with 3 loops gives 1.5, and -1 stands for endless.
    return s->loops < 0 ? -1.0f : loop * static_cast<float>(s->loops);
}
float Tween::Elapsed() const {
    const Slot* s = TweenAccess::Find(*this);
    // Runs on across loops, and stays at 0 during the delay.
    return s ? static_cast<float>(std::max(0.0, s->elapsed - s->delay)) : 0.0f;
}

// Sequences.

Sequence& Sequence::Append(Tween tween) {
    Slot* s = Live(*this);
    if (s && Live(tween)) {
        TweenSystem* sys = TweenSystem::Get();
        // Starts at the current end: after a 0.5 second step, a 0.3 second one runs from 0.5 to
        // 0.8.
        sys->Place(index_, TweenAccess::Index(tween), sys->SequenceEnd(*s), true);
    }
    return *this;
}
Sequence& Sequence::Join(Tween tween) {
    Slot* s = Live(*this);
    // lastStart is where the last placed tween or interval began, so after an Append both run side
    // by side. Callbacks do not move it.
    if (s && Live(tween)) TweenSystem::Get()->Place(index_, TweenAccess::Index(tween), s->lastStart, false);
    return *this;
}
Sequence& Sequence::Insert(float atSeconds, Tween tween) {
    if (Live(*this) && Live(tween))
        TweenSystem::Get()->Place(index_, TweenAccess::Index(tween), atSeconds, false);
    return *this;
}
Sequence& Sequence::AppendInterval(float seconds) {
    Slot* s = Live(*this);
    if (s && !s->started && seconds > 0) {
        const float end = TweenSystem::Get()->SequenceEnd(*s);
        // The interval counts as the latest step, so a Join after it starts together with the
        // pause. With the end at 1, adding 0.5 sets lastStart to 1 and duration to 1.5.
        s->lastStart = end;
        s->duration = end + seconds;
    }
    return *this;
}
Sequence& Sequence::PrependInterval(float seconds) {
    if (Live(*this)) TweenSystem::Get()->Shift(index_, seconds);
    return *this;
}
Sequence& Sequence::AppendCallback(std::function<void()> callback) {
    if (Slot* s = Live(*this)) {
        TweenSystem* sys = TweenSystem::Get();
        sys->PlaceCallback(index_, std::move(callback), sys->SequenceEnd(*s));
    }
    return *this;
}
Sequence& Sequence::InsertCallback(float atSeconds, std::function<void()> callback) {
    if (Live(*this)) TweenSystem::Get()->PlaceCallback(index_, std::move(callback), atSeconds);
    return *this;
}

// Factories and queries.

namespace Tweens {

Tween Move(GameObject& target, Vector3 worldPosition, float duration) {
    return MakeObjectTween(Kind::Move, target, worldPosition, duration);
}
Tween MoveLocal(GameObject& target, Vector3 localPosition, float duration) {
    return MakeObjectTween(Kind::MoveLocal, target, localPosition, duration);
}
Tween Scale(GameObject& target, Vector3 localScale, float duration) {
    return MakeObjectTween(Kind::Scale, target, localScale, duration);
}
Tween Scale(GameObject& target, float uniformScale, float duration) {
    return Scale(target, Vector3{uniformScale, uniformScale, uniformScale}, duration);
}
Tween RotateZ(GameObject& target, float degrees, float duration) {
    // Plain interpolation, with no search for the shortest way round: from a start read as 350, a
    // target of 10 turns back through 180.
    return MakeObjectTween(Kind::RotateZ, target, {degrees, 0, 0}, duration);
}

Tween ShakePosition(GameObject& target, float duration, float strength, int vibrato, float randomness,
                    bool snapping, bool fadeOut) {
    Made m = Make(Kind::Shake, TweenTarget(target), duration);
    if (!m.slot) return {};
    m.slot->object = &target;
    m.slot->snapping = snapping;
    // Takes the slot's duration, not the parameter, because Create has turned a negative one into
    // 0. Planar, so z stays still.
    BuildShake(*m.slot, m.slot->duration, {strength, strength, strength}, vibrato, randomness, fadeOut, true);
    return m.handle;
}

Tween ShakePosition(GameObject& target, float duration, Vector3 strength, int vibrato, float randomness,
                    bool snapping, bool fadeOut) {
    Made m = Make(Kind::Shake, TweenTarget(target), duration);
    if (!m.slot) return {};
    m.slot->object = &target;
    m.slot->snapping = snapping;
    // Not planar: z swings as well, scaled by its own strength.
    BuildShake(*m.slot, m.slot->duration, strength, vibrato, randomness, fadeOut, false);
    return m.handle;
}

Tween Fade(SpriteRenderer& target, float alpha, float duration) {
    Made m = Make(Kind::FadeSprite, TweenTarget(static_cast<const Component&>(target)), duration);
    if (!m.slot) return {};
    m.slot->sprite = &target;
    // Only alpha is written while the fade runs, so other code may change r, g and b meanwhile.
    m.slot->to[0] = alpha;
    return m.handle;
}

Tween Fade(TextMesh& target, float alpha, float duration) {
    Made m = Make(Kind::FadeText, TweenTarget(static_cast<const Component&>(target)), duration);
    if (!m.slot) return {};
    m.slot->text = &target;
    m.slot->to[0] = alpha;
    return m.handle;
}

Tween Tint(SpriteRenderer& target, Color color, float duration) {
    Made m = Make(Kind::TintSprite, TweenTarget(static_cast<const Component&>(target)), duration);
    if (!m.slot) return {};
    m.slot->sprite = &target;
    // A tint drives alpha too, so it competes with a Fade on the same sprite, and the one stepped
    // later in a frame wins.
    m.slot->to[0] = color.r, m.slot->to[1] = color.g, m.slot->to[2] = color.b, m.slot->to[3] = color.a;
    return m.handle;
}

Tween To(std::function<float()> getter, std::function<void(float)> setter, float endValue, float duration,
         TweenTarget target) {
    Made m = Make(Kind::Float, std::move(target), duration);
    if (!m.slot) return {};
    // Called once, when the tween first plays; an empty getter means a start of 0. Both functions
    // are kept until the slot is freed.
    m.slot->getter = std::move(getter);
    m.slot->setter = std::move(setter);
    m.slot->to[0] = endValue;
    return m.handle;
}

Sequence NewSequence() {
    // The length is 0 at first and grows as entries are placed. A sequence left empty finishes on
    // its first step.
    Made m = Make(Kind::Sequence, {}, 0);
    if (!m.slot) return {};
    return TweenAccess::MakeSequence(m.index, m.slot->generation);
}

// Returns how many tweens were ended. A sequence is matched by its own target, not by the targets
// of its steps.
int Kill(const TweenTarget& target, bool complete) {
    TweenSystem* sys = TweenSystem::Get();
    return sys ? sys->KillTarget(target.id, complete) : 0;
}

bool IsTweening(const TweenTarget& target) {
    TweenSystem* sys = TweenSystem::Get();
    return sys && sys->IsTweening(target.id);
}

bool MayBeAimedAtAny(std::span<const void* const> ids) {
    TweenSystem* sys = TweenSystem::Get();
    // A looser question than IsTweening: steps inside sequences and slots still waiting to be
    // freed count too.
    return sys && sys->MayBeAimedAtAny(ids);
}

int KillAll(bool complete) {
    TweenSystem* sys = TweenSystem::Get();
    return sys ? sys->KillAll(complete) : 0;
}

int ActiveCount() {
    TweenSystem* sys = TweenSystem::Get();
    return sys ? sys->ActiveCount() : 0;
}

}  // namespace Tweens

}  // namespace Engine
