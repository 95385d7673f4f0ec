#pragma once
// Tweens: values that change over time towards a target (move, scale, fade, shake, any float), with
// eases, delays, loops, sequences and completion callbacks. Advanced at frame stage 6.
//
// - A tween runs on scaled time unless SetUpdate(UpdateMode::Unscaled) (then it runs while paused).
// - Start values are read when a tween starts (after its delay), not when it is created.
// - Tweens keep running while their object is inactive. A tween whose target was destroyed is
//   dropped without its callback.
// - Callbacks may start or kill tweens. A tween started inside a callback first advances next frame.
// - Handles are cheap values; a handle to a finished or killed tween does nothing.
// - The tween system is created on first use for the live runtime, and owned by it.
// - Targets (for Kill and IsTweening): the object for move, scale, rotate and shake; the renderer
//   for fade and tint; whatever To was given; nothing for a sequence unless SetTarget.
// - A sequence plays its timeline linearly: SetEase on a sequence has no effect.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/math.h"
#include "platform/object.h"

namespace Engine {

class SpriteRenderer;
class TextMesh;

enum class Ease : std::uint8_t {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;
// The ease of every tween that is not given one.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

namespace Easing {
// The eased fraction for t in [0, 1]; exactly 0 at 0 and 1 at 1 (back and elastic overshoot between).
float Evaluate(Ease ease, float t);
const char* Name(Ease ease);
}  // namespace Easing

enum class LoopType {
    Restart,  // each loop starts again from the start value
    Yoyo,     // every other loop runs backwards
};

enum class UpdateMode {
    Scaled,    // game time: stops when the time scale is 0
    Unscaled,  // real frame time: runs while the game is paused
};

// What a tween acts on: its identity for Kill and IsTweening, and how to tell it has been destroyed.
struct TweenTarget {
    TweenTarget() = default;
    TweenTarget(std::nullptr_t) {}
    TweenTarget(const GameObject& object) : id(&object), life(object.Life()), tracked(true) {}
    TweenTarget(const GameObject* object) : TweenTarget() {
        if (object) *this = TweenTarget(*object);
    }
    TweenTarget(const Component& component) : id(&component), life(component.Life()), tracked(true) {}
    TweenTarget(const Component* component) : TweenTarget() {
        if (component) *this = TweenTarget(*component);
    }
    // An identity only (a UI value, a record): never considered destroyed.
    static TweenTarget Id(const void* id) {
        TweenTarget t;
        t.id = id;
        return t;
    }
    bool Alive() const { return !tracked || !life.expired(); }

    const void* id = nullptr;
    std::weak_ptr<const int> life;
    bool tracked = false;
};

// A handle to a tween or a sequence.
class Tween {
public:
    Tween() = default;

    // Created and neither finished nor killed.
    bool IsActive() const;
    // Active and not paused (a tween in its delay counts as playing).
    bool IsPlaying() const;
    bool IsValid() const { return generation_ != 0; }

    Tween& SetEase(Ease ease);
    // Seconds before the tween starts; counts once, not per loop.
    Tween& SetDelay(float seconds);
    // loops: how many times it plays in all; -1 for ever.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& SetUpdate(UpdateMode mode);
    Tween& SetTarget(TweenTarget target);
    // Called once, when the last loop ends (or on Kill(true)); never for an infinite loop.
    Tween& OnComplete(std::function<void()> callback);

    void Pause();
    void Play();
    // Jumps to the end, applying the end value and calling OnComplete.
    void Complete();
    void Kill(bool complete = false);

    // Seconds of one loop; with loops, the whole (a negative value for ever), delay excluded.
    float Duration(bool includeLoops = true) const;
    // Seconds played since the delay ended (0 before).
    float Elapsed() const;

    friend bool operator==(const Tween&, const Tween&) = default;

protected:
    friend struct TweenAccess;
    std::uint32_t index_ = 0;
    std::uint32_t generation_ = 0;
};

// Tweens and callbacks placed on a timeline. A tween placed in a sequence is controlled by it (its
// own delay and loops still apply within its slot; an infinite loop counts as one). Place tweens
// before the sequence first advances.
class Sequence : public Tween {
public:
    Sequence() = default;
    // After everything placed so far.
    Sequence& Append(Tween tween);
    // At the same time as the last tween or interval appended or inserted.
    Sequence& Join(Tween tween);
    Sequence& Insert(float atSeconds, Tween tween);
    Sequence& AppendInterval(float seconds);
    // Shifts everything placed so far later by seconds.
    Sequence& PrependInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> callback);
    Sequence& InsertCallback(float atSeconds, std::function<void()> callback);

private:
    friend struct TweenAccess;
};

namespace Tweens {

// Default ease kDefaultEase, no delay, one loop, scaled time.
Tween Move(GameObject& target, Vector3 worldPosition, float duration);
Tween MoveLocal(GameObject& target, Vector3 localPosition, float duration);
Tween Scale(GameObject& target, Vector3 localScale, float duration);
Tween Scale(GameObject& target, float uniformScale, float duration);
Tween RotateZ(GameObject& target, float degrees, float duration);
// Shakes the local position around where it was when the shake started and returns there at the
// end. vibrato: shakes per second; randomness: 0 to 180 degrees of direction change per shake;
// fadeOut: the strength decays to 0. The float form shakes in x and y only.
Tween ShakePosition(GameObject& target, float duration, float strength = 1, int vibrato = 10,
                    float randomness = 90, bool snapping = false, bool fadeOut = true);
Tween ShakePosition(GameObject& target, float duration, Vector3 strength, int vibrato = 10,
                    float randomness = 90, bool snapping = false, bool fadeOut = true);
// The renderer's colour alpha.
Tween Fade(SpriteRenderer& target, float alpha, float duration);
Tween Fade(TextMesh& target, float alpha, float duration);
// The renderer's whole colour.
Tween Tint(SpriteRenderer& target, Color color, float duration);
// Any float through a getter and a setter; target (optional) names what it belongs to, so Kill can
// find it and a destroyed owner stops it.
Tween To(std::function<float()> getter, std::function<void(float)> setter, float endValue, float duration,
         TweenTarget target = {});

Sequence NewSequence();

// Kills every tween (and sequence) whose target is target; with complete, each first jumps to its
// end and calls back. Tweens inside a sequence belong to the sequence and are left alone. Returns
// how many were killed.
int Kill(const TweenTarget& target, bool complete = false);
bool IsTweening(const TweenTarget& target);
// False when no tween can be aimed at any of these identities, so killing the tweens of each would
// do nothing: a quick test before doing that for a whole object tree.
bool MayBeAimedAtAny(std::span<const void* const> ids);
int KillAll(bool complete = false);
// Active tweens and sequences, those inside sequences included.
int ActiveCount();

}  // namespace Tweens

}  // namespace Engine
