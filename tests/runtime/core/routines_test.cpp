// Routines: synchronous first step, scaled waits, frame waits, nesting and stopping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "support/engine_fixture.h"

namespace {

using Engine::Routine;

class Host : public Engine::Component {};

class RoutineTest : public TestSupport::EngineTest {
protected:
    // Runs once the EngineTest base is constructed and before SetUp, so the engine must already
    // accept new objects by then.
    Host* host = Engine::CreateObject("host")->AddComponent<Host>();
    std::vector<std::string> log;
};

TEST_F(RoutineTest, FirstStepRunsBeforeStartCoroutineReturns) {
    // The log comes in as a parameter because a lambda's captures live in the closure, while a
    // coroutine's parameters are kept in its own frame and still hold when it resumes in a later
    // frame.
    auto body = [](std::vector<std::string>& out) -> Routine {
        out.push_back("first");
        co_await Engine::NextFrame{};
        out.push_back("second");
    };
    const Engine::RoutineId id = host->StartCoroutine(body(log));
    ASSERT_EQ(log, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(host->IsRoutineRunning(id));
    runtime().Step();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    // The resumed step ran off the end of the body, so the id from StartCoroutine no longer names
    // a running routine.
    EXPECT_FALSE(host->IsRoutineRunning(id));
}

TEST_F(RoutineTest, ARoutineWithoutWaitsEndsInsideTheCall) {
    auto body = [](std::vector<std::string>& out) -> Routine {
        out.push_back("done");
        co_return;
    };
    // An id of 0 means nothing is left running: the body reached its end before StartCoroutine
    // returned.
    EXPECT_EQ(host->StartCoroutine(body(log)), 0u);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(RoutineTest, WaitForSecondsUsesScaledTime) {
    auto body = [](std::vector<std::string>& out) -> Routine {
        co_await Engine::WaitForSeconds{1.0f};
        out.push_back("waited");
    };
    host->StartCoroutine(body(log));
    Engine::Time::SetTimeScale(0);
    // With a time scale of 0, even 600 frames add nothing to the one-second wait.
    runtime().StepFrames(600);
    EXPECT_TRUE(log.empty());
    Engine::Time::SetTimeScale(1);
    // The expected counts rest on a frame of 1/60 s: 59 frames leave the one-second wait just
    // short, and the 60th completes it. None of the 600 paused frames may count.
    runtime().StepFrames(59);
    EXPECT_TRUE(log.empty());
    runtime().StepFrames(1);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(RoutineTest, RealtimeWaitsRunWhilePaused) {
    auto body = [](std::vector<std::string>& out) -> Routine {
        co_await Engine::WaitForSecondsRealtime{0.5f};
        out.push_back("waited");
    };
    Engine::Time::SetTimeScale(0);
    host->StartCoroutine(body(log));
    // At 1/60 s a frame, 30 frames make up the 0.5 s wait, although the time scale stays 0 from
    // before the routine starts.
    runtime().StepFrames(30);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(RoutineTest, EndOfFrameWaitsResumeInTheSameFrameAfterUpdate) {
    class Marker : public Engine::Component {
    public:
        std::vector<std::string>* out = nullptr;
        void Update() override { out->push_back("update"); }
    };
    auto* marker = Engine::CreateObject("m")->AddComponent<Marker>();
    // Must be set before the first frame, because Update writes through the pointer without a
    // check.
    marker->out = &log;
    auto body = [](std::vector<std::string>& out) -> Routine {
        for (int i = 0; i < 2; ++i) {
            co_await Engine::EndOfFrame{};
            out.push_back("end");
        }
    };
    host->StartCoroutine(body(log));
    // StartCoroutine runs the body up to its first EndOfFrame. The second wait begins at the end
    // of frame one and must hold until frame two, or the log would read "update", "end", "end",
    // "update".
    runtime().StepFrames(2);
    EXPECT_EQ(log, (std::vector<std::string>{"update", "end", "update", "end"}));
}

TEST_F(RoutineTest, WaitUntilAndNestedRoutines) {
    bool go = false;
    auto inner = [](std::vector<std::string>& out, bool& flag) -> Routine {
        co_await Engine::WaitUntil{[&flag] { return flag; }};
        out.push_back("inner");
    };
    // This lambda does capture, which holds because the closure, inner and go are all locals of
    // the test that outlive the routine.
    auto outer = [&](std::vector<std::string>& out) -> Routine {
        co_await inner(out, go);
        out.push_back("outer");
    };
    host->StartCoroutine(outer(log));
    runtime().StepFrames(5);
    EXPECT_TRUE(log.empty());
    go = true;
    // Two frames leave room for the inner routine to see the flag and for the outer one to resume
    // after it; only their order is checked, not the frame of each.
    runtime().StepFrames(2);
    EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer"}));
}

TEST_F(RoutineTest, DeactivationStopsTheObjectsRoutines) {
    auto body = [](std::vector<std::string>& out) -> Routine {
        for (;;) {
            co_await Engine::NextFrame{};
            out.push_back("tick");
        }
    };
    host->StartCoroutine(body(log));
    // The first step stops at NextFrame before it logs, so two frames give exactly two ticks.
    runtime().StepFrames(2);
    host->gameObject().SetActive(false);
    // Activating the object again does not revive its routines: three more frames leave the log at
    // two entries and the routine count at 0.
    host->gameObject().SetActive(true);
    runtime().StepFrames(3);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(runtime().RoutineCount(), 0u);
    // Starting on an inactive object is refused.
    host->gameObject().SetActive(false);
    EXPECT_EQ(host->StartCoroutine(body(log)), 0u);
}

TEST_F(RoutineTest, ARoutineDeactivatingItsOwnObjectStopsAtItsNextWait) {
    auto body = [](Host* self, std::vector<std::string>& out) -> Routine {
        co_await Engine::NextFrame{};
        // A coroutine gives up control only where it suspends, so the push_back after this call
        // still runs. The next co_await is where the routine ends, and "never" is not logged.
        self->gameObject().SetActive(false);
        out.push_back("after deactivate");
        co_await Engine::NextFrame{};
        out.push_back("never");
    };
    host->StartCoroutine(body(host, log));
    runtime().StepFrames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"after deactivate"}));
    EXPECT_EQ(runtime().RoutineCount(), 0u);
}

}  // namespace
