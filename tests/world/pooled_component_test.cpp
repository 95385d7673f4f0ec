// Handing a pooled copy out again cancels what was aimed at its previous life, down its whole
// tree, and nothing aimed elsewhere.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/tween.h"
#include "support/engine_fixture.h"
#include "world/pooled_component.h"

namespace {

using Engine::GameObject;
using Engine::Vector3;
namespace Tweens = Engine::Tweens;

class Part : public Engine::Component {};

Engine::Routine CountFrames(int& frames) {
    for (;;) {
        co_await Engine::NextFrame{};
        ++frames;
    }
}

class CancelEverythingAimedAtTest : public TestSupport::EngineTest {};

TEST_F(CancelEverythingAimedAtTest, StopsTheTreesTweensAndRoutinesAndLeavesOthers) {
    struct Case {
        const char* name;
        bool tweensOnTheTree;
    };
    for (const Case c : {Case{"tweens on a child and a grandchild's part", true},
                         Case{"only a routine on the tree", false}}) {
        SCOPED_TRACE(c.name);
        GameObject* copy = Engine::CreateObject("copy");
        GameObject* child = Engine::CreateObject("child", copy);
        auto* part = Engine::CreateObject("grandchild", child)->AddComponent<Part>();
        GameObject* other = Engine::CreateObject("other");
        int frames = 0, completed = 0;
        float value = 0;
        part->StartCoroutine(CountFrames(frames));
        if (c.tweensOnTheTree) {
            Tweens::To([&] { return value; }, [&](float v) { value = v; }, 1, 1, *part).OnComplete([&] {
                ++completed;
            });
            Tweens::Move(*child, {3, 0, 0}, 1).OnComplete([&] { ++completed; });
        }
        const Engine::Tween elsewhere = Tweens::Move(*other, {5, 0, 0}, 1);
        runtime().Step();
        const int framesBefore = frames;
        const float valueBefore = value;
        const Vector3 childBefore = child->Position();

        Calvora::Trundlo::CancelEverythingAimedAt(*copy);
        EXPECT_FALSE(Tweens::IsTweening(*part));
        EXPECT_FALSE(Tweens::IsTweening(*child));
        EXPECT_TRUE(elsewhere.IsActive());
        runtime().StepFrames(70);
        EXPECT_EQ(frames, framesBefore);
        EXPECT_EQ(value, valueBefore);
        EXPECT_EQ(child->Position(), childBefore);
        EXPECT_EQ(completed, 0);
        EXPECT_EQ(other->Position(), (Vector3{5, 0, 0}));
        Engine::Destroy(copy);
        Engine::Destroy(other);
        runtime().Step();
    }
}

}  // namespace
