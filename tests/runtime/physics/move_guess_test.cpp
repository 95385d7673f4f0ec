// Guessing the next move of a body led by its transform.
#include "runtime/physics/move_guess.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Engine::detail {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Box2D's step for a body moving at v: x + h * v, in floats.
float Stepped(float x, float v, float h) {
    const float move = h * v;
    return x + move;
}

TEST(MoveGuess, ASteadyMoverIsFollowedExactlyOnceItHasCrossedZero) {
    // Objects scroll left by speed * dt each frame, across every power of two between the edges.
    for (float speed : {14.0f, 16.0f, 21.0f, 28.0f}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        const float step = speed * kFrame;
        MoveRange range;
        for (int pass = 0; pass < 2; ++pass) {
            float x = 11.6f;
            float body = x;
            float v = 0;
            int misses = 0;
            while (x > -12) {
                const float from = x;
                x -= step;
                if (Stepped(body, v, kFrame) != x) ++misses;
                body = x;
                range.See(from, x);
                v = range.Guess() / kFrame;
            }
            // The first pass misses where the object's rounding coarsens or refines; by the second
            // the amount is pinned to the float the object adds.
            if (pass == 0) {
                EXPECT_GT(misses, 1);
            } else {
                EXPECT_EQ(misses, 1);  // the start, from rest
            }
        }
    }
}

TEST(MoveGuess, ARangeStartsAgainWhenTheMovesNoLongerAgree) {
    MoveRange range;
    EXPECT_TRUE(range.See(4, 3.75f));
    EXPECT_FLOAT_EQ(range.Guess(), -0.25f);
    EXPECT_FALSE(range.See(3.75f, 3.5f)) << "the same move again tells nothing";
    EXPECT_TRUE(range.See(3.5f, 3)) << "faster";
    EXPECT_FLOAT_EQ(range.Guess(), -0.5f);
    EXPECT_TRUE(range.See(3, 9)) << "a jump";
    EXPECT_FLOAT_EQ(range.Guess(), 6);
    EXPECT_TRUE(range.See(9, 9)) << "stopped";
    EXPECT_EQ(range.Guess(), 0);
}

TEST(MoveGuess, MergedRangesKeepWhatBothAllowOrTakeTheOther) {
    MoveRange coarse, fine, other;
    coarse.See(10, 9.75f);  // a coarse grid: the amount is known to about a millionth
    fine.See(0.3f, 0.05f);  // a fine one, and the same speed
    MoveRange merged = coarse;
    merged.Merge(fine);
    EXPECT_EQ(merged.Guess(), fine.Guess());
    other.See(1, 0.5f);
    merged.Merge(other);
    EXPECT_EQ(merged.Guess(), other.Guess());
    merged.Merge(MoveRange{});  // nothing known: nothing changes
    EXPECT_EQ(merged.Guess(), other.Guess());
}

TEST(MoveGuess, AMoveRepeatsOnlyBetweenFloatsAsFinelySpaced) {
    EXPECT_TRUE(MoveRange::Repeats(-0.25f, 3.5f, 3.25f));
    EXPECT_FALSE(MoveRange::Repeats(-0.25f, 3.5f, 3.2f)) << "another move";
    EXPECT_FALSE(MoveRange::Repeats(-0.25f, 4.125f, 3.875f)) << "across a power of two";
    EXPECT_TRUE(MoveRange::Repeats(0.25f, -3.5f, -3.25f));
    EXPECT_TRUE(MoveRange::Repeats(0, 2, 2));
}

}  // namespace
}  // namespace Engine::detail
