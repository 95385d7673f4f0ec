// The frame's stages as the systems see them: each system in its stages only, in the systems'
// order, and systems that come or go while a stage runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "support/engine_fixture.h"

namespace {

using Log = std::vector<std::string>;

// Takes part in input and drawing, and may act as its input stage runs.
class Drawer final : public Engine::FrameSystem {
public:
    Drawer(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    std::function<void()> onInput;

private:
    void OnInput() override {
        log_.push_back(name_ + ":input");
        if (onInput) onInput();
    }
    void OnDraw() override { log_.push_back(name_ + ":draw"); }
    std::string name_;
    Log& log_;
};

// Takes part in physics and tweens only.
class Mover final : public Engine::FrameSystem {
public:
    Mover(std::string name, Log& log) : name_(std::move(name)), log_(log) {}

private:
    void OnPhysics(float) override { log_.push_back(name_ + ":physics"); }
    void OnTweens() override { log_.push_back(name_ + ":tweens"); }
    std::string name_;
    Log& log_;
};

using FrameStagesTest = TestSupport::EngineTest;

TEST_F(FrameStagesTest, EachSystemRunsItsOwnStagesInOrderEveryFrame) {
    Log log;
    Drawer a("a", log), c("c", log);
    Mover b("b", log);
    for (Engine::FrameSystem* s :
         {static_cast<Engine::FrameSystem*>(&a), static_cast<Engine::FrameSystem*>(&b),
          static_cast<Engine::FrameSystem*>(&c)})
        runtime().AddSystem(s);
    const Log frame = {"a:input", "c:input", "b:physics", "b:tweens", "a:draw", "c:draw"};
    for (int i = 0; i < 3; ++i) {
        log.clear();
        runtime().Step();
        EXPECT_EQ(log, frame) << "frame " << i;
    }
    for (Engine::FrameSystem* s :
         {static_cast<Engine::FrameSystem*>(&a), static_cast<Engine::FrameSystem*>(&b),
          static_cast<Engine::FrameSystem*>(&c)})
        runtime().RemoveSystem(s);
}

TEST_F(FrameStagesTest, SystemsThatComeOrGoMidStageAreWalkedByPlace) {
    // Each case: what the first system does in its input stage on the second frame, and what that
    // frame then logs. A walk by place goes on at the next place: after a system removes itself,
    // the one that moved into its place is passed over, here a system with no input stage.
    struct Case {
        const char* name;
        bool removeSelf;
        bool addLate;
        Log secondFrame;
    };
    const Case cases[] = {
        {"added",
         false,
         true,
         {"first:input", "last:input", "late:input", "mover:physics", "mover:tweens", "first:draw",
          "last:draw", "late:draw"}},
        {"removed", true, false, {"first:input", "last:input", "mover:physics", "mover:tweens", "last:draw"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Log log;
        Drawer first("first", log), last("last", log), late("late", log);
        Mover mover("mover", log);
        runtime().AddSystem(&first);
        runtime().AddSystem(&mover);
        runtime().AddSystem(&last);
        int frames = 0;
        first.onInput = [&] {
            if (++frames != 2) return;
            if (k.addLate) runtime().AddSystem(&late);
            if (k.removeSelf) runtime().RemoveSystem(&first);
        };
        runtime().Step();
        log.clear();
        runtime().Step();
        EXPECT_EQ(log, k.secondFrame);
        for (Engine::FrameSystem* s :
             {static_cast<Engine::FrameSystem*>(&first), static_cast<Engine::FrameSystem*>(&mover),
              static_cast<Engine::FrameSystem*>(&last), static_cast<Engine::FrameSystem*>(&late)})
            runtime().RemoveSystem(s);
    }
}

}  // namespace
