// The animator driven by the frame loop: states on the scaled clock, marked points, parameters and
// transition rules.
#include "platform/animator.h"

#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/time.h"
#include "support/engine_fixture.h"

namespace Engine {
namespace {

// One step is 1/60 s of game time here, so a 1 s state takes 60 steps and a 0.5 s state 30. The
// expected frame numbers and normalized times below all follow from this.
class AnimatorTest : public TestSupport::EngineTest {
protected:
    Animator* Make() {
        // The object's name matters: the warnings checked further down contain 'Auto'.
        GameObject* o = CreateObject("Auto");
        return o->AddComponent<Animator>();
    }
    // Records the frames at which a point fired.
    std::function<void()> Mark(std::vector<std::int64_t>& frames) {
        // The callback keeps a reference, so the vector has to outlive every step in which the
        // point can fire.
        return [&frames] { frames.push_back(Time::FrameCount()); };
    }
};

TEST_F(AnimatorTest, APointAtTheEndFiresOncePerPlayWhenTheStateReachesItsLength) {
    Animator* a = Make();
    std::vector<std::int64_t> ends;
    a->AddState("Idle", 1, true);
    a->AddState("Transformation", 1);
    a->AddMarkedPoint("Transformation", 1, Mark(ends));
    a->Play("Transformation");
    runtime().StepFrames(59);
    EXPECT_TRUE(ends.empty());
    EXPECT_NEAR(a->NormalizedTime(), 59.0f / 60, 1e-4f);
    runtime().Step();
    EXPECT_EQ(ends, (std::vector<std::int64_t>{60}));
    EXPECT_TRUE(a->StateFinished());
    // A state that does not loop stays at its end: its time is held at 1, the point does not fire
    // again, and without a rule the state remains current.
    runtime().StepFrames(120);
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 1);
    EXPECT_EQ(a->CurrentState(), "Transformation");

    a->Play("Transformation");  // restarts the finished state
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0);
    runtime().StepFrames(30);
    a->Play("Transformation");  // and one half-way through
    runtime().StepFrames(60);
    // The second play begins at frame 180 and is cut short at 210 before its end, so the next
    // firing is at 210 + 60 = 270 and nothing fires at 240.
    EXPECT_EQ(ends, (std::vector<std::int64_t>{60, 270}));
}

TEST_F(AnimatorTest, PointsFireInTimeOrderAndLoopingStatesFireThemEveryLap) {
    struct Case {
        const char* what;
        bool loop;
        int frames;
        std::vector<std::string> expected;
    };
    // Points are due by time and not by the order they were added. The looping row runs one and a
    // half laps: end and the next start both belong to frame 60, quarter comes at 75 and half at
    // 90. With 29 frames the time is about 0.483, just short of half.
    const Case cases[] = {
        {"once through", false, 60, {"start", "quarter", "half", "end"}},
        {"stays at its end", false, 200, {"start", "quarter", "half", "end"}},
        {"loops", true, 90, {"start", "quarter", "half", "end", "start", "quarter", "half"}},
        {"not yet at half", false, 29, {"start", "quarter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Animator* a = Make();
        std::vector<std::string> fired;
        auto mark = [&](const char* name) { return [&fired, name] { fired.push_back(name); }; };
        // Added out of order on purpose.
        a->AddState(Animator::State{
            .name = "Count",
            .length = 1,
            .loop = c.loop,
            .points = {
                {0.5f, mark("half")}, {0, mark("start")}, {1, mark("end")}, {0.25f, mark("quarter")}}});
        // There is no Play() call; the only state starts by itself, and its point at 0 fires too.
        runtime().StepFrames(c.frames);
        EXPECT_EQ(fired, c.expected);
    }
}

TEST_F(AnimatorTest, TheClockIsScaledAndStopsWhileTheComponentIsOff) {
    struct Case {
        const char* what;
        float timeScale;
        float speed;
        bool unscaled;
        bool disabled;
        bool deactivated;
        float normalized;  // after 30 frames on a 1 s state
    };
    // The expected value is 30 / 60 times the time scale and the speed: half time gives 0.25, and
    // double speed just reaches 1. With unscaledTime the time scale drops out, so a paused game
    // still gives 0.5.
    const Case cases[] = {
        {"normal", 1, 1, false, false, false, 0.5f},
        {"half time", 0.5f, 1, false, false, false, 0.25f},
        {"paused", 0, 1, false, false, false, 0},
        {"paused but unscaled", 0, 1, true, false, false, 0.5f},
        {"double speed", 1, 2, false, false, false, 1},
        {"disabled", 1, 1, false, true, false, 0},
        {"object inactive", 1, 1, false, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Animator* a = Make();
        a->AddState("Run", 1);
        a->speed = c.speed;
        a->unscaledTime = c.unscaled;
        a->Play("Run");
        // Switched off only after Play(), so a result of 0 means that the clock stands still, not
        // that no state was chosen.
        if (c.disabled) a->SetEnabled(false);
        if (c.deactivated) a->gameObject().SetActive(false);
        Time::SetTimeScale(c.timeScale);
        runtime().StepFrames(30);
        // The time is a sum of many small float steps, hence the tolerance.
        EXPECT_NEAR(a->NormalizedTime(), c.normalized, 1e-4f);
    }
}

TEST_F(AnimatorTest, ParametersNeedNoDeclaration) {
    Animator* a = Make();
    // A name that was never set reads as 0 or false, and reading it is no error.
    EXPECT_EQ(a->GetInteger("AutoID"), 0);
    EXPECT_FALSE(a->GetBool("Jump"));
    EXPECT_FALSE(a->IsTriggerSet("Reset"));
    a->SetInteger("AutoID", 7);
    a->SetBool("Jump", true);
    a->SetTrigger("Reset");
    EXPECT_EQ(a->GetInteger("AutoID"), 7);
    EXPECT_TRUE(a->GetBool("Jump"));
    // No rule uses the trigger here, so it stays set until ResetTrigger().
    EXPECT_TRUE(a->IsTriggerSet("Reset"));
    a->ResetTrigger("Reset");
    EXPECT_FALSE(a->IsTriggerSet("Reset"));
    a->SetBool("Jump", false);
    EXPECT_FALSE(a->GetBool("Jump"));
}

TEST_F(AnimatorTest, AParameterNamedOnceIsTheParameterOfThatName) {
    Animator* a = Make();
    a->SetInteger("AutoID", 3);
    const Animator::ParameterId autoId = a->ParameterIdOf("AutoID");
    // Asking for an unknown name yields an id that can be written later, but does not set the
    // parameter.
    const Animator::ParameterId jump = a->ParameterIdOf("Jump");  // unknown: reads as unset
    const Animator::ParameterId reset = a->ParameterIdOf("Reset");
    EXPECT_EQ(a->GetInteger(autoId), 3);
    EXPECT_FALSE(a->GetBool(jump));
    EXPECT_FALSE(a->GetBool("Jump"));
    EXPECT_FALSE(a->IsTriggerSet(reset));
    EXPECT_EQ(a->ParameterIdOf("AutoID").index, autoId.index);

    // Writes by id are read back by name, and then the other way round, which shows that both
    // reach the same value.
    a->SetInteger(autoId, 7);
    a->SetBool(jump, true);
    a->SetTrigger(reset);
    EXPECT_EQ(a->GetInteger("AutoID"), 7);
    EXPECT_TRUE(a->GetBool("Jump"));
    EXPECT_TRUE(a->IsTriggerSet("Reset"));
    a->SetInteger("AutoID", 1);
    a->ResetTrigger(reset);
    EXPECT_EQ(a->GetInteger(autoId), 1);
    EXPECT_FALSE(a->IsTriggerSet("Reset"));
    // A trigger is one only while it was last set as one.
    a->SetTrigger("Reset");
    // A name has one value whatever its kind: writing it as a bool ends its time as a trigger,
    // although it still reads as true.
    a->SetBool(reset, true);
    EXPECT_FALSE(a->IsTriggerSet(reset));
    EXPECT_TRUE(a->GetBool(reset));
}

TEST_F(AnimatorTest, RulesFollowTheParametersAndTriggersAreUsedUp) {
    Animator* a = Make();
    for (const char* s : {"Normal", "Bird", "Jump", "Flap", "Reset"}) a->AddState(s, 0.5f, true);
    using Mode = Animator::Condition::Mode;
    // An empty from means any state, so this rule leads to Bird from wherever the animator is once
    // AutoID is 2.
    a->AddTransition({.from = "", .to = "Bird", .conditions = {{"AutoID", Mode::Equals, 2}}});
    a->AddTransition({.from = "Normal", .to = "Jump", .conditions = {{"Jump", Mode::If, 0}}});
    a->AddTransition({.from = "Jump", .to = "Normal", .conditions = {{"Jump", Mode::IfNot, 0}}});
    a->AddTransition({.from = "Bird", .to = "Flap", .conditions = {{"BirdJump", Mode::If, 0}}});
    // This rule has no conditions; the end of Flap alone is enough.
    a->AddTransition({.from = "Flap", .to = "Bird", .atEnd = true});
    a->AddState("Once", 0.25f);

    runtime().Step();
    EXPECT_EQ(a->CurrentState(), "Normal");  // the first state added starts by itself
    a->SetBool("Jump", true);
    runtime().Step();
    EXPECT_EQ(a->CurrentState(), "Jump");
    runtime().StepFrames(5);
    EXPECT_EQ(a->CurrentState(), "Jump");  // the rule holds but nothing leads on
    a->SetBool("Jump", false);
    runtime().Step();
    EXPECT_EQ(a->CurrentState(), "Normal");

    a->SetInteger("AutoID", 2);
    runtime().Step();
    EXPECT_EQ(a->CurrentState(), "Bird");
    runtime().StepFrames(5);
    EXPECT_EQ(a->CurrentState(), "Bird");
    EXPECT_LT(a->NormalizedTime(), 1);  // from any state, but not again into itself

    // The rule into Bird comes first and still holds, but it would lead Bird into itself, so it is
    // passed over and the rule to Flap decides. AutoID is still 2, so one more step would lead
    // back to Bird; the check therefore follows after a single step.
    a->SetTrigger("BirdJump");
    runtime().Step();
    EXPECT_EQ(a->CurrentState(), "Flap");
    // Taking the transition clears the trigger, whereas the bool Jump stayed set after its rule
    // was taken.
    EXPECT_FALSE(a->IsTriggerSet("BirdJump"));
}

TEST_F(AnimatorTest, TheFirstRuleAddedThatHoldsDecides) {
    using Mode = Animator::Condition::Mode;
    const Animator::Condition go{"Go", Mode::If, 0};
    struct Case {
        const char* what;
        std::vector<Animator::Transition> rules;
        bool addedWhilePlaying;
        bool setById;
        const char* after;  // the state one frame after Go is set in A
    };
    // The order of adding decides, not how exact a rule is: with the any-state rule first the
    // result is C, with the rule for A first it is B. A rule with an unknown target or one into
    // the current state does not end the search; the next one is tried.
    const Case cases[] = {
        {"named first", {{"A", "B", {go}}, {"", "C", {go}}}, false, false, "B"},
        {"any first", {{"", "C", {go}}, {"A", "B", {go}}}, false, false, "C"},
        {"unknown target skipped", {{"A", "Nowhere", {go}}, {"A", "B", {go}}}, false, false, "B"},
        {"into itself skipped", {{"", "A", {go}}, {"", "B", {go}}}, false, false, "B"},
        {"another state's rule", {{"B", "C", {go}}}, false, false, "A"},
        {"added while playing", {{"B", "A", {go}}, {"A", "C", {go}}}, true, false, "C"},
        {"set by id", {{"A", "B", {go}}}, false, true, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Animators of earlier cases stay alive beside this one, which does no harm because each
        // has its own states and parameters and none has callbacks.
        Animator* a = Make();
        // The id is taken before any state or rule exists and must still be valid after they are
        // added.
        const Animator::ParameterId goId = a->ParameterIdOf("Go");
        for (const char* s : {"A", "B", "C"}) a->AddState(s, 1, true);
        if (!c.addedWhilePlaying)
            for (const Animator::Transition& t : c.rules) a->AddTransition(t);
        runtime().StepFrames(2);  // no rule holds yet, two frames running
        EXPECT_EQ(a->CurrentState(), "A");
        // These rules arrive after two quiet frames, so an earlier finding that nothing leaves A
        // must not be kept.
        if (c.addedWhilePlaying)
            for (const Animator::Transition& t : c.rules) a->AddTransition(t);
        if (c.setById)
            a->SetTrigger(goId);
        else
            a->SetTrigger("Go");
        runtime().Step();
        EXPECT_EQ(a->CurrentState(), c.after);
    }
}

TEST_F(AnimatorTest, RulesAreLookedAtAgainWhenTheStateOrTheRulesChange) {
    using Mode = Animator::Condition::Mode;
    Animator* a = Make();
    for (const char* s : {"A", "B", "C"}) a->AddState(s, 1, true);
    a->AddTransition({.from = "B", .to = "C", .conditions = {{"Go", Mode::If, 0}}});
    // Go is set once and not touched again, so the later transitions can only come from looking at
    // the rules anew after a change of state or of rules.
    a->SetBool("Go", true);
    runtime().StepFrames(2);
    EXPECT_EQ(a->CurrentState(), "A");  // no rule leaves A
    a->Play("B");
    runtime().Step();
    EXPECT_EQ(a->CurrentState(), "C");
    // Two frames pass in C with no rule leaving it, before one is added.
    runtime().StepFrames(2);
    a->AddTransition({.from = "C", .to = "A", .conditions = {{"Go", Mode::If, 0}}});
    runtime().Step();
    EXPECT_EQ(a->CurrentState(), "A");
}

TEST_F(AnimatorTest, AStateNamedOnceIsTheStateOfThatName) {
    LogCapture log;
    Animator* a = Make();
    a->AddState("Idle", 1, true);
    a->AddState("Blast", 0.5f);
    const Animator::StateId blast = a->StateIdOf("Blast");
    // An unknown name still yields an id; it matches no state, and Play() refuses it with a
    // warning.
    const Animator::StateId nope = a->StateIdOf("Nope");
    runtime().Step();
    EXPECT_FALSE(a->IsInState(blast));
    a->Play(blast, 0.5f);
    EXPECT_TRUE(a->IsInState(blast));
    EXPECT_EQ(a->CurrentState(), "Blast");
    // The second argument of Play() is a share of the length, not seconds: 0.5 of a 0.5 s state is
    // 0.25 s.
    EXPECT_FLOAT_EQ(a->StateTime(), 0.25f);
    a->Play(nope);
    EXPECT_EQ(a->CurrentState(), "Blast");
    EXPECT_FALSE(a->IsInState(nope));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Animator on 'Auto' has no such state"));
}

TEST_F(AnimatorTest, AnAtEndRuleWaitsForANonLoopingStateToFinish) {
    Animator* a = Make();
    a->AddState("Blast", 0.5f);
    a->AddState("Hidden", 1, true);
    a->AddTransition({.from = "Blast", .to = "Hidden", .atEnd = true});
    a->Play("Blast");
    // The state reaches its end on frame 30 but is still current then; the rule acts in the next
    // step, so the finished state is seen for one frame.
    runtime().StepFrames(30);
    EXPECT_EQ(a->CurrentState(), "Blast");
    runtime().Step();
    EXPECT_EQ(a->CurrentState(), "Hidden");
}

TEST_F(AnimatorTest, CallbacksMayRestartAddOrSwitchOff) {
    struct Case {
        const char* what;
        std::function<void(Animator&)> atHalf;
        std::vector<std::string> expected;  // after 90 frames of a 1 s state with points at 0.5 and 1
    };
    // With a restart, half fires at frame 30, the time goes back to 0, half fires again at 60 and
    // end at 90, the last frame run. Disabling or deactivating stops the clock at half, so end is
    // never reached. Other starts at frame 30 and is over by 60.
    const Case cases[] = {
        {"nothing", [](Animator&) {}, {"half", "end"}},
        {"restart", [](Animator& a) { a.Play("S"); }, {"half", "half", "end"}},
        {"disable", [](Animator& a) { a.SetEnabled(false); }, {"half"}},
        {"deactivate", [](Animator& a) { a.gameObject().SetActive(false); }, {"half"}},
        {"play another", [](Animator& a) { a.Play("Other"); }, {"half", "other end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Animator* a = Make();
        std::vector<std::string> fired;
        bool once = false;
        a->AddState("S", 1);
        a->AddState("Other", 0.5f);
        a->AddMarkedPoint("S", 0.5f, [&] {
            fired.push_back("half");
            // The action runs only the first time; a restart at every half would never let the
            // state reach its end.
            if (!std::exchange(once, true)) c.atHalf(*a);
        });
        a->AddMarkedPoint("S", 1, [&] { fired.push_back("end"); });
        a->AddMarkedPoint("Other", 0.5f, [&] { fired.push_back("other end"); });
        runtime().StepFrames(90);
        EXPECT_EQ(fired, c.expected);
    }
}

// The callback running adds enough points to its own state to move them all in memory.
TEST_F(AnimatorTest, PointsACallbackAddsToItsOwnStateFireWhenTheirTimeComes) {
    Animator* a = Make();
    std::vector<float> fired;
    a->AddState("S", 1);
    a->AddMarkedPoint("S", 0.5f, [&] {
        fired.push_back(0.5f);
        for (int k = 0; k < 8; ++k) {
            // The added times run from 0.6 to 0.88, all later than the point now firing, so they
            // are due in this same play.
            const float t = 0.6f + 0.04f * static_cast<float>(k);
            a->AddMarkedPoint("S", t, [&fired, t] { fired.push_back(t); });
        }
        // This uses the callback's own captures after its state's points have moved, so it works
        // only if the running callback is kept alive apart from that storage.
        fired.push_back(-1);  // the callback itself ran to its end
    });
    runtime().StepFrames(90);
    std::vector<float> expected{0.5f, -1};
    // Built with the same float expression as the added points, so the exact comparison holds.
    for (int k = 0; k < 8; ++k) expected.push_back(0.6f + 0.04f * static_cast<float>(k));
    EXPECT_EQ(fired, expected);
}

TEST_F(AnimatorTest, PlayingAnUnknownStateWarnsAndChangesNothing) {
    LogCapture log;
    Animator* a = Make();
    a->AddState("Idle", 1, true);
    a->Play("Idle");
    a->Play("Nope");
    EXPECT_EQ(a->CurrentState(), "Idle");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Animator on 'Auto' has no state 'Nope'"));
    // For an unknown state this call reports failure through its result, and the point is not
    // added.
    EXPECT_FALSE(a->AddMarkedPoint("Nope", 0, [] {}));
}

}  // namespace
}  // namespace Engine
