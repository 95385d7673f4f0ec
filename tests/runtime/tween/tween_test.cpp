// Tweens: endpoints, eases, shakes, loops, sequences, time modes, kills, re-entrant callbacks and
// destroyed targets, stepped through whole engine frames.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "support/engine_fixture.h"

namespace {

using Engine::Ease;
using Engine::Vector3;
namespace Tweens = Engine::Tweens;

// The frame counts in these tests take one engine frame to be 1/60 of a second.
constexpr int kFps = 60;

// Rounds to the nearest frame instead of cutting off, since a product such as 0.35 * 60 can land
// just under a whole number in float. 1.25 seconds is 75 frames.
int Frames(float seconds) {
    return static_cast<int>(std::lround(seconds * kFps));
}

float Distance(Vector3 a, Vector3 b) {
    const Vector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

class TweenTest : public TestSupport::EngineTest {
protected:
    // The object has no parent, so its local and world positions are the same and tests may
    // compare either.
    Engine::GameObject* Object(Vector3 at = {}) {
        Engine::GameObject* o = Engine::CreateObject("tweened");
        o->SetPosition(at);
        return o;
    }
    void Step(int frames = 1) { runtime().StepFrames(frames); }
};

// Easing curves.

TEST(EasingTest, EveryEaseStartsAtZeroAndEndsAtOne) {
    // Walks the enum by number, so its values must run from 0 to kEaseCount - 1 without gaps.
    for (int i = 0; i < Engine::kEaseCount; ++i) {
        const auto ease = static_cast<Ease>(i);
        SCOPED_TRACE(Engine::Easing::Name(ease));
        // The ends are compared exactly, not nearly: a tween can only land on its target if the
        // curve gives exactly 1 there. Times outside 0 to 1 are held to the nearer end.
        EXPECT_EQ(Engine::Easing::Evaluate(ease, 0), 0.0f);
        EXPECT_EQ(Engine::Easing::Evaluate(ease, 1), 1.0f);
        EXPECT_EQ(Engine::Easing::Evaluate(ease, -0.5f), 0.0f);
        EXPECT_EQ(Engine::Easing::Evaluate(ease, 1.5f), 1.0f);
    }
}

TEST(EasingTest, OutCurvesMirrorInCurvesAndInOutCurvesPassTheMiddle) {
    struct Family {
        Ease in, out, inOut;
        bool inOutIsHalvedIn;  // back and elastic use their own in-out constants
    };
    const Family families[] = {
        {Ease::InSine, Ease::OutSine, Ease::InOutSine, true},
        {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, true},
        {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic, true},
        {Ease::InQuart, Ease::OutQuart, Ease::InOutQuart, true},
        {Ease::InQuint, Ease::OutQuint, Ease::InOutQuint, true},
        {Ease::InExpo, Ease::OutExpo, Ease::InOutExpo, true},
        {Ease::InCirc, Ease::OutCirc, Ease::InOutCirc, true},
        {Ease::InBack, Ease::OutBack, Ease::InOutBack, false},
        {Ease::InElastic, Ease::OutElastic, Ease::InOutElastic, false},
        {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce, true},
    };
    using Engine::Easing::Evaluate;
    for (const Family& f : families) {
        SCOPED_TRACE(Engine::Easing::Name(f.in));
        EXPECT_NEAR(Evaluate(f.inOut, 0.5f), 0.5f, 1e-5f);
        for (float t : {0.1f, 0.25f, 0.4f, 0.6f, 0.9f}) {
            // An out curve is its in curve turned half way round. For the quadratic pair at t =
            // 0.25, the in curve at 0.75 is 0.5625, so the out curve is 0.4375.
            EXPECT_NEAR(Evaluate(f.out, t), 1 - Evaluate(f.in, 1 - t), 2e-5f) << "t=" << t;
            // The first half of an in-out curve is the in curve at double speed and half height:
            // the quadratic one at 0.25 is 0.5 squared, halved, which is 0.125. The relation holds
            // only up to the middle, hence the limit on t.
            if (f.inOutIsHalvedIn && t < 0.5f) {
                EXPECT_NEAR(Evaluate(f.inOut, t), Evaluate(f.in, 2 * t) / 2, 2e-5f) << "t=" << t;
            }
        }
    }
}

TEST(EasingTest, KnownValues) {
    using Engine::Easing::Evaluate;
    struct Case {
        Ease ease;
        float t, expected;
    };
    // At the half-way point the power curves give 0.5 raised to their power: 0.25, 0.125, 0.0625
    // and 0.03125. InBack is negative there because it first pulls away from the target.
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},         {Ease::InQuad, 0.5f, 0.25f},       {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InCubic, 0.5f, 0.125f},      {Ease::OutCubic, 0.5f, 0.875f},    {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::InQuint, 0.5f, 0.03125f},    {Ease::OutSine, 0.5f, 0.7071068f}, {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutBounce, 0.5f, 0.765625f}, {Ease::InBack, 0.5f, -0.0876975f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f) << Engine::Easing::Name(c.ease);
    EXPECT_EQ(Engine::kDefaultEase, Ease::OutQuad);
    // Back overshoots below zero and above one; elastic swings past one.
    EXPECT_GT(Evaluate(Ease::OutBack, 0.7f), 1.0f);
    // Curves may therefore leave the range 0 to 1 between their ends, and code that applies an
    // eased value must not assume otherwise.
    EXPECT_GT(Evaluate(Ease::OutElastic, 0.1f), 1.0f);
}

// Move, scale, fade and float tweens.

TEST_F(TweenTest, TweensEndExactlyOnTheirTargetAndCallBackOnce) {
    struct Case {
        const char* name;
        float duration;
        Ease ease;
        Vector3 target;
    };
    // Several targets, such as -3.3 and 0.1, have no exact float form, and two of the curves
    // overshoot or swing. Adding up small steps would miss these values by a little, and the exact
    // comparison below would show it.
    const Case cases[] = {
        {"default ease", 1.0f, Engine::kDefaultEase, {10, 5, 0}},
        {"linear", 0.5f, Ease::Linear, {-3.3f, 0.1f, 0.7f}},
        {"bounce", 0.25f, Ease::InOutBounce, {13, 5, 0}},
        {"back overshoot", 0.4f, Ease::OutBack, {0.3f, -0.3f, 0}},
        {"elastic", 0.2f, Ease::InElastic, {1e-3f, 2e3f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::GameObject* o = Object({0.1f, 0.2f, 0.3f});
        int completions = 0;
        Engine::Tween t =
            Tweens::Move(*o, c.target, c.duration).SetEase(c.ease).OnComplete([&] { ++completions; });
        // Stops one frame short of the end: for 0.5 seconds that is 29 of 30 frames, so the tween
        // must still be active and silent.
        Step(Frames(c.duration) - 1);
        EXPECT_TRUE(t.IsActive());
        EXPECT_EQ(completions, 0);
        // Two frames and not one, because frame times summed in float may fall slightly short of
        // the duration on the nominal last frame.
        Step(2);
        EXPECT_FALSE(t.IsActive());
        EXPECT_EQ(o->Position(), c.target);
        EXPECT_EQ(completions, 1);
        // Half a second more shows that a finished tween neither calls back again nor keeps
        // writing the position.
        Step(30);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(o->Position(), c.target);
    }
}

TEST_F(TweenTest, TheDefaultEaseIsOutQuad) {
    Engine::GameObject* o = Object();
    Tweens::Move(*o, {10, 0, 0}, 1);
    // Half way through, OutQuad has covered 0.75 of the distance, so x is 7.5. A linear default
    // would give 5.
    Step(Frames(0.5f));
    EXPECT_NEAR(o->Position().x, 7.5f, 0.01f);
}

TEST_F(TweenTest, ScaleFadeAndFloatTweensReachTheirValues) {
    Engine::GameObject* o = Object();
    auto* renderer = o->AddComponent<Engine::SpriteRenderer>();
    renderer->color.a = 0.25f;
    float value = 3;
    // The three tweens last 0.2, 2 and 0.5 seconds and run side by side on different values.
    Tweens::Scale(*o, Vector3{1, 0.8f, 0}, 0.2f);
    Engine::Tween fade = Tweens::Fade(*renderer, 1, 2);
    Tweens::To([&] { return value; }, [&](float v) { value = v; }, -1, 0.5f).SetEase(Ease::Linear);
    // After 0.25 of its 0.5 seconds the linear float tween is at 3 + (-1 - 3) * 0.5 = 1. The scale
    // is done by now and the fade is still under way.
    Step(Frames(0.25f));
    EXPECT_NEAR(value, 1.0f, 0.05f);  // a quarter of the way down from 3, linearly
    EXPECT_GT(renderer->color.a, 0.25f);
    EXPECT_LT(renderer->color.a, 1.0f);
    // Brings the total to 2.25 seconds, past the end of the longest tween, so the active count
    // must have dropped to 0.
    Step(Frames(2));
    EXPECT_EQ(o->LocalScale(), (Vector3{1, 0.8f, 0}));
    EXPECT_EQ(renderer->color.a, 1.0f);
    EXPECT_EQ(value, -1.0f);
    EXPECT_FALSE(fade.IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, StartValuesAreReadWhenTheDelayEnds) {
    Engine::GameObject* o = Object({0, 0, 0});
    Tweens::Move(*o, {10, 0, 0}, 0.5f).SetDelay(0.5f).SetEase(Ease::Linear);
    Step(Frames(0.25f));
    EXPECT_EQ(o->Position(), (Vector3{0, 0, 0}));
    o->SetPosition({4, 0, 0});  // moved during the delay: the tween starts from here
    // The delay ends after the first 15 of these frames; the other 15 are half of the move. From 4
    // to 10 that is 7, whereas a start value read when the tween was made would give 5.
    Step(Frames(0.25f) + Frames(0.25f));
    EXPECT_NEAR(o->Position().x, 7.0f, 0.15f);
    Step(Frames(0.5f));
    EXPECT_EQ(o->Position(), (Vector3{10, 0, 0}));
}

TEST_F(TweenTest, ZeroDurationCompletesOnTheNextTweenStep) {
    Engine::GameObject* o = Object();
    int done = 0;
    // Even with no duration nothing happens inside this call, which leaves room to attach the
    // callback before the tween can complete.
    Tweens::Move(*o, {2, 2, 0}, 0).OnComplete([&] { ++done; });
    EXPECT_EQ(done, 0);
    Step();
    EXPECT_EQ(o->Position(), (Vector3{2, 2, 0}));
    EXPECT_EQ(done, 1);
}

// Shake.

TEST_F(TweenTest, ShakeSwingsWithinItsStrengthFadesAndReturnsToTheStart) {
    struct Case {
        const char* name;
        float duration, strength;
        bool fadeOut;
    };
    const Case cases[] = {{"camera shake", 0.2f, 0.4f, true},
                          {"long fading shake", 1.0f, 1.0f, true},
                          {"steady shake", 0.5f, 0.3f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3 start{1, 2, -10};
        Engine::GameObject* o = Object(start);
        int done = 0;
        // The shake takes the same flags as the snapped one further down: the first false leaves
        // positions off the whole-number grid, and the last argument chooses whether the swing
        // dies away.
        Tweens::ShakePosition(*o, c.duration, c.strength, 10, 90, false, c.fadeOut).OnComplete([&] {
            ++done;
        });
        std::vector<float> offsets;
        // Sampling stops one frame before the end, so the return to the start is not mixed into
        // the offsets.
        for (int i = 0; i < Frames(c.duration) - 1; ++i) {
            Step();
            offsets.push_back(Distance(o->Position(), start));
            EXPECT_EQ(o->Position().z, start.z);  // the float form shakes in x and y only
        }
        float biggest = 0;
        for (float d : offsets) biggest = std::max(biggest, d);
        // The shake must be visible, at least a fifth of its strength, and must not exceed it. For
        // the strength of 0.4 that is between 0.08 and 0.4, with a hair of slack above for
        // rounding.
        EXPECT_GT(biggest, c.strength * 0.2f);
        EXPECT_LE(biggest, c.strength * 1.0001f);
        // Comparing the first and last fifth needs enough samples. The 0.2 second shake has only
        // 11 and is passed over; the 1 second one has 59, so its first 11 are compared with its
        // last 11.
        if (c.fadeOut && offsets.size() >= 20) {
            float early = 0, late = 0;
            const std::size_t tail = offsets.size() - offsets.size() / 5;
            for (std::size_t i = 0; i < offsets.size() / 5; ++i) early = std::max(early, offsets[i]);
            for (std::size_t i = tail; i < offsets.size(); ++i) late = std::max(late, offsets[i]);
            EXPECT_LT(late, early);
        }
        Step(2);
        // An exact comparison: however many shakes an object goes through, it must not drift from
        // where it stood.
        EXPECT_EQ(o->Position(), start);
        EXPECT_EQ(done, 1);
    }
}

TEST_F(TweenTest, SnappedShakeStaysOnWholeUnits) {
    Engine::GameObject* o = Object({3, 4, 0});
    // The start is on whole units, so offsets rounded to whole units keep the position whole too.
    // The loop runs one frame past the end to include the return.
    Tweens::ShakePosition(*o, 0.5f, Vector3{3, 3, 0}, 10, 90, true, true);
    for (int i = 0; i < Frames(0.5f) + 1; ++i) {
        Step();
        const Vector3 p = o->Position();
        EXPECT_EQ(p.x, std::round(p.x));
        EXPECT_EQ(p.y, std::round(p.y));
    }
    EXPECT_EQ(o->Position(), (Vector3{3, 4, 0}));
}

// Time modes.

TEST_F(TweenTest, TimeScaleZeroFreezesScaledTweensButNotUnscaledOnes) {
    Engine::GameObject* scaled = Object();
    Engine::GameObject* unscaled = Object();
    int scaledDone = 0, unscaledDone = 0;
    Tweens::Move(*scaled, {5, 0, 0}, 0.5f).OnComplete([&] { ++scaledDone; });
    Tweens::Move(*unscaled, {5, 0, 0}, 0.5f).SetUpdate(Engine::UpdateMode::Unscaled).OnComplete([&] {
        ++unscaledDone;
    });
    // Set after both tweens were made, so the scale is shown to act on tweens already running and
    // not just on new ones.
    Engine::Time::SetTimeScale(0);
    // Twice the tweens' length passes. The unscaled one finishes as usual; the scaled one has not
    // moved at all, and its callback is still pending.
    Step(Frames(1));
    EXPECT_EQ(scaled->Position(), (Vector3{0, 0, 0}));
    EXPECT_EQ(scaledDone, 0);
    EXPECT_EQ(unscaled->Position(), (Vector3{5, 0, 0}));
    EXPECT_EQ(unscaledDone, 1);

    Engine::Time::SetTimeScale(2);  // twice as fast: done in half the frames
    // The frozen tween still has its full 0.5 seconds to go, which take 15 frames at double speed;
    // the extra frame allows for rounding.
    Step(Frames(0.25f) + 1);
    EXPECT_EQ(scaled->Position(), (Vector3{5, 0, 0}));
    EXPECT_EQ(scaledDone, 1);
}

TEST_F(TweenTest, TweensKeepRunningWhileTheirObjectIsInactive) {
    Engine::GameObject* o = Object();
    auto* renderer = o->AddComponent<Engine::SpriteRenderer>();
    renderer->color.a = 0;
    int done = 0;
    Tweens::Fade(*renderer, 1, 0.5f).OnComplete([&] { ++done; });
    // Switching the object off must not pause or drop the fade, so code waiting for its callback
    // still gets it.
    o->SetActive(false);
    Step(Frames(0.5f) + 1);
    EXPECT_EQ(renderer->color.a, 1.0f);
    EXPECT_EQ(done, 1);
}

// Loops.

TEST_F(TweenTest, LoopsRestartOrGoBackAndForth) {
    struct Case {
        const char* name;
        int loops;
        Engine::LoopType type;
        float endX;
    };
    // An even number of yoyo loops ends back at the start, an odd number at the target. A
    // restarting tween ends at the target whatever the count.
    const Case cases[] = {
        {"yoyo twice ends where it started", 2, Engine::LoopType::Yoyo, 0},
        {"yoyo three times ends at the target", 3, Engine::LoopType::Yoyo, 4},
        {"restart twice ends at the target", 2, Engine::LoopType::Restart, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::GameObject* o = Object();
        int done = 0;
        Tweens::Move(*o, {4, 0, 0}, 0.5f).SetEase(Ease::Linear).SetLoops(c.loops, c.type).OnComplete([&] {
            ++done;
        });
        // Frame 36 is 0.1 seconds into the second loop, so 0.8 of the 4 units are covered: 4 - 0.8
        // = 3.2 going back, or 0.8 starting over.
        Step(Frames(0.5f) + 6);  // a fifth into the second loop
        // Backwards from the target (yoyo) or forwards again from the start (restart).
        EXPECT_NEAR(o->Position().x, c.type == Engine::LoopType::Yoyo ? 3.2f : 0.8f, 0.15f);
        // Frame 57 is nine tenths through the second loop, giving 0.4 going back or 3.6 going
        // forwards.
        Step(21);  // nearly at the end of the second loop
        EXPECT_NEAR(o->Position().x, c.type == Engine::LoopType::Yoyo ? 0.4f : 3.6f, 0.15f);
        // Two loops end at frame 60 and three at frame 90; this steps to 61 or 91. The callback
        // then has to have run once for the whole tween, not once per loop.
        Step(Frames(0.5f) * (c.loops - 2) + 4);
        EXPECT_EQ(o->Position().x, c.endX);
        EXPECT_EQ(done, 1);
    }
}

TEST_F(TweenTest, AnEndlessYoyoPulsesUntilKilledAndNeverCompletes) {
    Engine::GameObject* button = Object();
    button->SetLocalScale({1, 1, 1});
    int done = 0;
    Tweens::Scale(*button, Vector3{1.05f, 1.05f, 0}, 1.25f)
        .SetLoops(-1, Engine::LoopType::Yoyo)
        .OnComplete([&] { ++done; });
    // The extremes start outside the range the scale can take, so the first sample replaces both.
    float low = 2, high = 0;
    // One way takes 75 frames, so 450 frames make three full pulses there and back.
    for (int i = 0; i < Frames(1.25f) * 6; ++i) {
        Step();
        low = std::min(low, button->LocalScale().x);
        high = std::max(high, button->LocalScale().x);
    }
    EXPECT_NEAR(low, 1.0f, 0.001f);
    EXPECT_NEAR(high, 1.05f, 0.001f);
    EXPECT_TRUE(Tweens::IsTweening(button));
    // Stops 36 frames into a swing of 75, so that a kill which snapped the scale to either end
    // would be noticed.
    Step(Frames(0.6f));
    const Vector3 cancelledAt = button->LocalScale();
    // Kill returns how many tweens it ended. The scale has to stay where it was, and an endless
    // tween's callback does not run.
    EXPECT_EQ(Tweens::Kill(button), 1);
    Step(10);
    EXPECT_EQ(button->LocalScale(), cancelledAt);
    EXPECT_FALSE(Tweens::IsTweening(button));
    EXPECT_EQ(done, 0);
}

// Sequences.

TEST_F(TweenTest, SequencePlaysAppendedStepsInOrderAndJoinedOnesTogether) {
    Engine::GameObject* a = Object();
    Engine::GameObject* b = Object();
    float value = 0;
    std::vector<std::string> log;
    Engine::Sequence seq = Tweens::NewSequence();
    // The move and the scale share 0 to 0.5 seconds, the pause lasts until 0.75, the float tween
    // until 1.0, and the callback comes right after it. A joined step of equal length adds nothing
    // to the duration.
    seq.Append(Tweens::Move(*a, {5, 0, 0}, 0.5f).OnComplete([&] { log.push_back("move"); }))
        .Join(Tweens::Scale(*b, 2, 0.5f).OnComplete([&] { log.push_back("scale"); }))
        .AppendInterval(0.25f)
        .Append(Tweens::To([&] { return value; }, [&](float v) { value = v; }, 1, 0.25f).OnComplete([&] {
            log.push_back("float");
        }))
        .AppendCallback([&] { log.push_back("callback"); });
    seq.OnComplete([&] { log.push_back("sequence"); });
    EXPECT_FLOAT_EQ(seq.Duration(), 1.0f);

    Step(Frames(0.25f));
    EXPECT_GT(a->Position().x, 0);
    EXPECT_LT(a->Position().x, 5);
    EXPECT_GT(b->LocalScale().x, 1);
    EXPECT_LT(b->LocalScale().x, 2);
    Step(Frames(0.35f));  // inside the interval
    EXPECT_EQ(a->Position(), (Vector3{5, 0, 0}));
    EXPECT_EQ(b->LocalScale(), (Vector3{2, 2, 2}));
    EXPECT_EQ(value, 0);
    // The steps' own callbacks run as each step ends, not when the whole sequence does.
    EXPECT_EQ(log, (std::vector<std::string>{"move", "scale"}));
    value = 0.5f;  // read as the start value when its step begins
    // Frame 48 is 0.8 seconds, just inside the float step. A start value read when the sequence
    // was built would be 0, and the value could not yet be expected above 0.5.
    Step(Frames(0.2f));
    EXPECT_GT(value, 0.5f);
    EXPECT_LT(value, 1);
    // The steps add up to 15 + 21 + 12 + 12 = 60 frames, the sequence's full second. The appended
    // callback has to run before the sequence's own completion.
    Step(Frames(0.2f));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"move", "scale", "float", "callback", "sequence"}));
    EXPECT_FALSE(seq.IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, BannerSequencePopsInWaitsAndShrinksAway) {
    Engine::GameObject* banner = Object();
    banner->SetLocalScale({0, 0, 0});
    Engine::Sequence seq = Tweens::NewSequence();
    seq.Append(Tweens::Scale(*banner, Vector3{1, 0.8f, 0}, 0.2f));
    // A delay on an appended tween serves as a pause within the sequence: the banner stands still
    // from 0.2 to 1.2 seconds and is gone by 1.4.
    seq.Append(Tweens::Scale(*banner, 0, 0.2f).SetDelay(1).OnComplete([&] { banner->SetActive(false); }));
    Step(Frames(0.7f));
    EXPECT_EQ(banner->LocalScale(), (Vector3{1, 0.8f, 0}));
    EXPECT_TRUE(banner->ActiveSelf());
    // Frame 78 is 1.3 seconds, the middle of the shrink.
    Step(Frames(0.6f));
    EXPECT_LT(banner->LocalScale().x, 1);
    Step(Frames(0.2f));
    EXPECT_EQ(banner->LocalScale(), (Vector3{0, 0, 0}));
    EXPECT_FALSE(banner->ActiveSelf());
}

TEST_F(TweenTest, ASequenceEndingCompletesItsLastStepWhateverItsDelay) {
    // The sequence's end, summed from float step lengths, can fall a hair short of a delayed step's
    // own end: the step must still complete.
    for (float delay : {0.25f, 0.3f, 0.5f, 1.0f, 0.7f}) {
        Engine::GameObject* banner = Object();
        int completed = 0;
        Engine::Sequence seq = Tweens::NewSequence();
        seq.Append(Tweens::Scale(*banner, Vector3{1, 0.8f, 0}, 0.2f));
        seq.Append(Tweens::Scale(*banner, 0, 0.2f).SetDelay(delay).OnComplete([&] { ++completed; }));
        // Steps two frames beyond the sum of pop, delay and shrink; for a delay of 0.25 that is 39
        // + 2 frames.
        Step(Frames(0.2f + delay + 0.2f) + 2);
        EXPECT_EQ(completed, 1) << "delay " << delay;
        EXPECT_EQ(banner->LocalScale(), (Vector3{0, 0, 0})) << "delay " << delay;
    }
}

TEST_F(TweenTest, InsertAndPrependPlaceStepsAtTimes) {
    std::vector<std::string> log;
    Engine::Sequence seq = Tweens::NewSequence();
    // Steps may be inserted in any order; they run by time. The tween in the middle writes nothing
    // and is there only for its completion.
    seq.InsertCallback(0.5f, [&] { log.push_back("at 0.5"); })
        .InsertCallback(0.1f, [&] { log.push_back("at 0.1"); })
        .Insert(0.3f, Tweens::To([] { return 0.0f; }, [](float) {}, 1, 0.1f).OnComplete([&] {
            log.push_back("tween ends 0.4");
        }))
        .PrependInterval(0.2f);
    // The prepended pause moves everything already placed 0.2 later, so the steps fall due at 0.3,
    // 0.6 and 0.7 seconds. The labels in the log keep the times from before the shift.
    EXPECT_FLOAT_EQ(seq.Duration(), 0.7f);
    Step(Frames(0.25f));
    EXPECT_TRUE(log.empty());
    Step(Frames(0.1f));
    EXPECT_EQ(log, (std::vector<std::string>{"at 0.1"}));
    Step(Frames(0.4f));
    EXPECT_EQ(log, (std::vector<std::string>{"at 0.1", "tween ends 0.4", "at 0.5"}));
}

TEST_F(TweenTest, YoyoSequenceReturnsToItsStart) {
    Engine::GameObject* o = Object();
    Engine::Sequence seq = Tweens::NewSequence();
    seq.Append(Tweens::Move(*o, {2, 0, 0}, 0.25f).SetEase(Ease::Linear))
        .Append(Tweens::Move(*o, {2, 2, 0}, 0.25f).SetEase(Ease::Linear));
    // The whole sequence turns round, not each step: on the way back the upward move is undone
    // first and the sideways one after it.
    seq.SetLoops(2, Engine::LoopType::Yoyo);
    // Frame 31 has just turned back, so y is still close to 2. At frame 46 the upward move is
    // fully undone and the sideways one has barely begun to reverse, which gives x near 2 and y
    // near 0.
    Step(Frames(0.5f) + 1);
    EXPECT_NEAR(o->Position().y, 2, 0.15f);
    Step(Frames(0.25f));
    EXPECT_NEAR(o->Position().x, 2, 0.15f);
    EXPECT_NEAR(o->Position().y, 0, 0.15f);
    Step(Frames(0.25f) + 1);
    EXPECT_EQ(o->Position(), (Vector3{0, 0, 0}));
    EXPECT_FALSE(seq.IsActive());
}

// Kills and re-entrancy.

TEST_F(TweenTest, KillStopsWhereItIsOrCompletesWhenAsked) {
    struct Case {
        const char* name;
        bool complete;
    };
    for (const Case c : {Case{"kill", false}, Case{"kill and complete", true}}) {
        SCOPED_TRACE(c.name);
        Engine::GameObject* o = Object();
        int done = 0;
        Tweens::Move(*o, {8, 0, 0}, 1).OnComplete([&] { ++done; });
        Tweens::Scale(*o, 3, 1).OnComplete([&] { ++done; });
        Step(10);
        const Vector3 at = o->Position();
        EXPECT_TRUE(Tweens::IsTweening(o));
        // Both tweens aimed at the object are ended by one call. Without completing, the values
        // stay where frame 10 left them and no callback runs; with it, both jump to their targets
        // and both callbacks run.
        EXPECT_EQ(Tweens::Kill(o, c.complete), 2);
        EXPECT_FALSE(Tweens::IsTweening(o));
        // A further second would let any tween that had survived the kill finish and show itself.
        Step(Frames(1));
        EXPECT_EQ(done, c.complete ? 2 : 0);
        const Vector3 end{8, 0, 0};
        EXPECT_EQ(o->Position(), c.complete ? end : at);
        if (c.complete) {
            EXPECT_EQ(o->LocalScale(), (Vector3{3, 3, 3}));
        }
    }
}

TEST_F(TweenTest, KillByTargetLeavesOtherTargetsAndHandleKillIsIdempotent) {
    Engine::GameObject* a = Object();
    Engine::GameObject* b = Object();
    Engine::Tween ta = Tweens::Move(*a, {1, 0, 0}, 1);
    Engine::Tween tb = Tweens::Move(*b, {1, 0, 0}, 1);
    EXPECT_EQ(Tweens::Kill(a), 1);
    EXPECT_FALSE(ta.IsActive());
    EXPECT_TRUE(tb.IsActive());
    // A handle to a tween that has ended may be killed again at no cost. Asking for completion
    // afterwards does not bring the tween back.
    ta.Kill();
    tb.Kill();
    tb.Kill(true);
    EXPECT_FALSE(tb.IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    // A fresh tween may reuse the slot; the old handles must not reach it.
    Engine::Tween tc = Tweens::Move(*a, {2, 0, 0}, 1);
    ta.Kill();
    EXPECT_TRUE(tc.IsActive());
}

TEST_F(TweenTest, MayBeAimedAtAnyFindsALiveTweensTargetAmongTheIds) {
    Engine::GameObject* a = Object();
    Engine::GameObject* b = Object();
    auto* part = b->AddComponent<Engine::SpriteRenderer>();
    // The ids are plain addresses, of objects and of components alike. This list is asked about
    // before any tween exists and again once they have all ended.
    const void* none[] = {a, b, part};
    EXPECT_FALSE(Tweens::MayBeAimedAtAny(none));
    Tweens::Move(*a, {1, 0, 0}, 1);
    float value = 0;
    // This tween is tied to the component it is given, not to the object holding it. That is why
    // asking about b alone gives no match.
    Tweens::To([&] { return value; }, [&](float v) { value = v; }, 1, 2, *part);
    struct Case {
        const char* name;
        std::vector<const void*> ids;
        bool aimed;
    };
    for (const Case& c : {Case{"the object", {a}, true}, Case{"the component", {b, part}, true},
                          Case{"last of several", {b, a}, true},
                          Case{"an object whose part is aimed at", {b}, false}, Case{"nothing", {}, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tweens::MayBeAimedAtAny(c.ids), c.aimed);
    }
    // Only the 1 second move is over now; the 2 second float tween still runs on the component, so
    // this check must ask about the moved object alone.
    Step(Frames(1) + 1);
    const void* moved[] = {a};
    EXPECT_FALSE(Tweens::MayBeAimedAtAny(moved)) << "a finished tween still counts";
    Tweens::Kill(*part);
    EXPECT_FALSE(Tweens::MayBeAimedAtAny(none)) << "a killed tween still counts";
}

TEST_F(TweenTest, CallbacksMayStartAndKillTweens) {
    Engine::GameObject* o = Object();
    Engine::GameObject* other = Object();
    std::vector<std::string> log;
    Engine::Tween victim = Tweens::Move(*other, {9, 9, 0}, 1).OnComplete([&] { log.push_back("victim"); });
    // Declared ahead of its tween because the callback captures it by reference and uses it while
    // the tween is finishing.
    Engine::Tween self;
    std::int64_t firstFrame = 0;
    self = Tweens::Move(*o, {1, 0, 0}, 0.1f).OnComplete([&] {
        log.push_back("first");
        firstFrame = Engine::Time::FrameCount();
        self.Kill();  // killing the finishing tween itself is harmless
        // Ends another tween from within a callback, while tweens are being stepped. The victim
        // must be dropped without its own callback, so its name never reaches the log.
        Tweens::Kill(other);
        Tweens::Move(*o, {2, 0, 0}, 0.1f).OnComplete([&] {
            log.push_back("second");
            Tweens::Move(*o, {3, 0, 0}, 0.1f).OnComplete([&] { log.push_back("third"); });
        });
    });
    // Stops on the very frame the first callback ran, so the position can be checked before the
    // follow-up tween has moved anything.
    ASSERT_TRUE(runtime().StepUntil([&] { return firstFrame != 0; }, Frames(0.1f) + 2));
    EXPECT_EQ(o->Position(), (Vector3{1, 0, 0}));  // the tween made in the callback moves from next frame
    Step();
    EXPECT_GT(o->Position().x, 1);
    EXPECT_FALSE(victim.IsActive());
    // Long enough for the second and third tweens, 6 frames each, with two to spare.
    Step(Frames(0.2f) + 2);
    EXPECT_EQ(o->Position(), (Vector3{3, 0, 0}));
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, ACallbackInsideASequenceMayKillTheSequence) {
    Engine::GameObject* o = Object();
    int later = 0, done = 0;
    Engine::Sequence seq = Tweens::NewSequence();
    // The kill arrives while the sequence itself is being stepped. It must not go on to its second
    // step or report completion, so the object stays at 1.
    seq.Append(Tweens::Move(*o, {1, 0, 0}, 0.1f).OnComplete([&] { Tweens::KillAll(); }))
        .Append(Tweens::Move(*o, {5, 0, 0}, 0.1f).OnComplete([&] { ++later; }));
    seq.OnComplete([&] { ++done; });
    Step(Frames(0.5f));
    EXPECT_EQ(o->Position(), (Vector3{1, 0, 0}));
    EXPECT_EQ(later, 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

// Destroyed targets.

TEST_F(TweenTest, TweensOfDestroyedTargetsAreDroppedWithoutCallbacks) {
    Engine::GameObject* moved = Object();
    Engine::GameObject* faded = Object();
    Engine::GameObject* sequenced = Object();
    Engine::GameObject* owner = Object();
    auto* renderer = faded->AddComponent<Engine::SpriteRenderer>();
    auto* ownerComponent = owner->AddComponent<Engine::Component>();
    int callbacks = 0;
    float value = 0;
    Tweens::Move(*moved, {5, 5, 0}, 1).OnComplete([&] { ++callbacks; });
    Tweens::Fade(*renderer, 0, 1).OnComplete([&] { ++callbacks; });
    // The getter and setter know nothing of an object, so the last argument ties this tween to the
    // component; when that is destroyed the tween goes too.
    Tweens::To([&] { return value; }, [&](float v) { value = v; }, 1, 1, ownerComponent).OnComplete([&] {
        ++callbacks;
    });
    Engine::Sequence seq = Tweens::NewSequence();
    // After five frames the sequence is still in its 0.2 second pause, so its move has not started
    // when the target is destroyed.
    seq.AppendInterval(0.2f).Append(Tweens::Move(*sequenced, {1, 1, 0}, 1)).AppendCallback([&] {
        ++callbacks;
    });
    seq.OnComplete([&] { ++callbacks; });
    Step(5);
    // Three lone tweens and the sequence make four; the fifth is the move waiting inside the
    // sequence.
    EXPECT_EQ(Tweens::ActiveCount(), 5);
    for (Engine::GameObject* o : {moved, faded, sequenced, owner}) Engine::Destroy(o);
    // Two seconds is longer than any of them would have run. The sequence's appended callback has
    // no target of its own, yet it must not run either.
    Step(Frames(2));
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, TweensStartedInOnDestroyOrAtSceneEndDoNotOutliveTheRuntime) {
    Engine::GameObject* o = Object();
    // Both tweens last 5 seconds, so they are certain to be running at the restart. One has a
    // target and the other has none, and is unscaled besides.
    Tweens::Move(*o, {1, 1, 0}, 5);
    Tweens::To([] { return 0.0f; }, [](float) {}, 1, 5).SetUpdate(Engine::UpdateMode::Unscaled);
    Restart();  // the old runtime and its tween system end here
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    Engine::GameObject* fresh = Object();
    // A short tween in the new runtime shows that the system works again after the restart and is
    // not merely empty.
    Tweens::Move(*fresh, {1, 0, 0}, 0.1f);
    Step(Frames(0.1f) + 1);
    EXPECT_EQ(fresh->Position(), (Vector3{1, 0, 0}));
}

}  // namespace
