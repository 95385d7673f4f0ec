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

// Adds no behaviour; it gives tweens and routines a component to be aimed at, as distinct from the
// object that carries it.
class Part : public Engine::Component {};

// Never finishes by itself, so a count that stands still means the routine was stopped. It writes
// through the reference, so the caller's counter must outlive it.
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
    // The second case leaves the tree without tweens, so stopping the routine can't depend on a
    // tween being found there first.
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
        // The control: this tween has to stay active through the cancel and still reach its end.
        const Engine::Tween elsewhere = Tweens::Move(*other, {5, 0, 0}, 1);
        // Lets the routine and tweens run before the baselines are taken, so the later checks
        // compare against work already under way rather than untouched starting values.
        runtime().Step();
        const int framesBefore = frames;
        const float valueBefore = value;
        const Vector3 childBefore = child->Position();

        Calvora::Trundlo::CancelEverythingAimedAt(*copy);
        EXPECT_FALSE(Tweens::IsTweening(*part));
        EXPECT_FALSE(Tweens::IsTweening(*child));
        EXPECT_TRUE(elsewhere.IsActive());
        // These frames must outlast the tweens' duration of 1. The control arriving at x = 5
        // proves they do, so a surviving tween on the tree would have raised completed above 0.
        runtime().StepFrames(70);
        EXPECT_EQ(frames, framesBefore);
        EXPECT_EQ(value, valueBefore);
        EXPECT_EQ(child->Position(), childBefore);
        EXPECT_EQ(completed, 0);
        EXPECT_EQ(other->Position(), (Vector3{5, 0, 0}));
        // Destroy and step inside the loop body, while the locals captured by reference still
        // exist; the next case then starts with new objects.
        Engine::Destroy(copy);
        Engine::Destroy(other);
        runtime().Step();
    }
}

class Piece : public Calvora::Trundlo::PooledComponent {};

// A copy remembers its tree between lives; what joined the tree since must be reached all the same.
TEST_F(CancelEverythingAimedAtTest, HandingOutAgainReachesWhatJoinedTheTreeSince) {
    struct Case {
        const char* name;
        bool newChild;  // else a part attached to the copy itself
    };
    for (const Case c : {Case{"a child made since", true}, Case{"a part attached since", false}}) {
        SCOPED_TRACE(c.name);
        GameObject* copy = Engine::CreateObject("copy");
        auto* piece = copy->AddComponent<Piece>();
        // The first life starts before the child or part is added, so anything the copy noted
        // about its tree at this point lacks the newcomer.
        piece->PoolInstantiate({0, 0, 0}, Calvora::Trundlo::Quaternion::Identity());
        int completed = 0;
        float value = 0;
        Engine::Tween aimed;
        if (c.newChild) {
            aimed = Tweens::Move(*Engine::CreateObject("child", copy), {3, 0, 0}, 1);
        } else {
            aimed = Tweens::To([&] { return value; }, [&](float v) { value = v; }, 1, 1,
                               *copy->AddComponent<Part>());
        }
        aimed.OnComplete([&] { ++completed; });
        runtime().Step();
        piece->PoolDestroy();

        piece->PoolInstantiate({1, 0, 0}, Calvora::Trundlo::Quaternion::Identity());
        // Checked only after the second hand-out, so the test doesn't tell whether PoolDestroy or
        // PoolInstantiate did the cancelling.
        EXPECT_FALSE(aimed.IsActive());
        // Runs past the tween's duration to show that it was dropped without its completion
        // callback, not merely finished early.
        runtime().StepFrames(70);
        EXPECT_EQ(completed, 0);
        Engine::Destroy(copy);
        runtime().Step();
    }
}

}  // namespace
