// Particle effects simulated by the frame loop.
#include "platform/particles.h"

#include <cmath>

#include "platform/time.h"
#include "support/engine_fixture.h"

namespace Engine {
namespace {

// Runs particle systems through the frame loop at 60 frames a second and checks how many particles
// live, how they move and when an effect counts as over. The expected counts follow from rate
// times lifetime, with a small margin where rounding can shift a birth or a death by a frame. An
// effect is created inactive, given its settings and then switched on, and with playOnAwake set
// this activation starts it. A burst is therefore there before the first step.
constexpr float kFrame = 1.0f / 60;

class ParticleTest : public TestSupport::EngineTest {
protected:
    ParticleSystem* Make(const ParticleSystem::Settings& settings, Vector2 at = {}) {
        // Set up while inactive, so the settings are in place when it becomes active.
        GameObject* o = CreateObject("Smoke");
        o->SetActive(false);
        o->SetPosition({at.x, at.y, 0});
        auto* p = o->AddComponent<ParticleSystem>();
        p->settings = settings;
        o->SetActive(true);
        return p;
    }
};

TEST_F(ParticleTest, EmissionSettlesAtRateTimesLifetimeWithinTheCapacity) {
    struct Case {
        float rate;
        float lifetime;
        int capacity;
        // The bounds leave one particle either way, since a birth and a death may fall on
        // neighbouring frames. Where the capacity is the limit, or nothing is emitted, the count
        // has to be exact.
        std::size_t low, high;  // the live count over the third second
    };
    // Both 30 per second for 1 s and 60 per second for 0.5 s settle at 30. At 300 per second the
    // count would be 300, so the capacity of 50 holds it.
    const Case cases[] = {
        {30, 1, 100, 29, 31},
        {60, 0.5f, 100, 29, 31},
        {300, 1, 50, 50, 50},
        {0, 1, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << "/s for " << c.lifetime << " s, at most " << c.capacity);
        Restart();
        ParticleSystem* p =
            Make({.emissionRate = c.rate, .lifetime = c.lifetime, .maxParticles = c.capacity});
        // Two seconds are longer than any lifetime in the table, so the count has settled before
        // it is watched.
        runtime().StepFrames(120);
        const Particle* storage = p->Particles().data();
        for (int i = 0; i < 60; ++i) {
            runtime().Step();
            EXPECT_GE(p->ParticleCount(), c.low);
            EXPECT_LE(p->ParticleCount(), c.high);
            EXPECT_EQ(p->Particles().data(), storage);  // the array is never reallocated once warm
        }
        EXPECT_TRUE(p->IsPlaying());
    }
}

TEST_F(ParticleTest, StopLetsParticlesRunOutAndClearRemovesThemAtOnce) {
    ParticleSystem* p = Make({.emissionRate = 30, .lifetime = 1});
    // After 1.5 s the oldest particles have already died, leaving about 30 alive.
    runtime().StepFrames(90);
    ASSERT_GT(p->ParticleCount(), 20u);

    p->Clear();
    EXPECT_EQ(p->ParticleCount(), 0u);
    EXPECT_TRUE(p->IsPlaying());  // Clear does not stop emission
    // Half a second at 30 per second gives about 15 new particles, well above the 10 asked for.
    runtime().StepFrames(30);
    EXPECT_GT(p->ParticleCount(), 10u);

    p->Stop();
    EXPECT_FALSE(p->IsPlaying());
    const std::size_t left = p->ParticleCount();
    runtime().StepFrames(30);
    // Nothing is born after Stop, so the count can only fall.
    EXPECT_LE(p->ParticleCount(), left);
    // With the 30 frames before, this makes 62, just over the lifetime of 60 frames, so even the
    // youngest particle is gone.
    runtime().StepFrames(32);
    EXPECT_EQ(p->ParticleCount(), 0u);

    p->Play();
    EXPECT_TRUE(p->IsPlaying());
    runtime().StepFrames(30);
    EXPECT_GT(p->ParticleCount(), 10u);
}

TEST_F(ParticleTest, ANonLoopingEffectEmitsForItsDurationThenEnds) {
    ParticleSystem* p =
        Make({.emissionRate = 20, .burstCount = 5, .lifetime = 1, .looping = false, .duration = 0.5f});
    EXPECT_EQ(p->ParticleCount(), 5u);  // the burst, on becoming active
    runtime().StepFrames(30);
    // The burst of 5 plus 20 per second for half a second makes 15, and none has reached its
    // lifetime of 1 s yet.
    EXPECT_NEAR(static_cast<float>(p->ParticleCount()), 15, 1);
    // Emitting and playing are separate: emission ends with the duration, but the effect goes on
    // playing until its last particle has died.
    EXPECT_FALSE(p->IsEmitting());
    EXPECT_TRUE(p->IsPlaying());
    runtime().StepFrames(62);  // a lifetime and a frame or two of rounding
    EXPECT_EQ(p->ParticleCount(), 0u);
    EXPECT_FALSE(p->IsPlaying());
}

TEST_F(ParticleTest, PlayOnAwakeDecidesWhetherActivationStartsIt) {
    for (bool playOnAwake : {true, false}) {
        SCOPED_TRACE(playOnAwake);
        Restart();
        ParticleSystem* p = Make({.emissionRate = 60, .playOnAwake = playOnAwake});
        runtime().StepFrames(10);
        EXPECT_EQ(p->IsPlaying(), playOnAwake);
        EXPECT_EQ(p->ParticleCount() > 0, playOnAwake);
        // Switching the object off and on drops the particles it had and decides anew whether to
        // start. The count is 0 in both cases, because there is no burst and no frame has run
        // since.
        p->gameObject().SetActive(false);
        p->gameObject().SetActive(true);
        EXPECT_EQ(p->ParticleCount(), 0u);
        EXPECT_EQ(p->IsPlaying(), playOnAwake);
    }
}

TEST_F(ParticleTest, ParticlesMoveUnderGravityAndFadeAndGrowOverTheirLives) {
    // One particle, no further emission and no spread make the path predictable: it leaves (3, 1)
    // straight up at speed 2 while gravity pulls it down.
    ParticleSystem* p = Make({.emissionRate = 0,
                              .burstCount = 1,
                              .lifetime = 1,
                              .startSpeed = 2,
                              .direction = 90,
                              .spread = 0,
                              .startSize = 0.2f,
                              .endSize = 1.0f,
                              .startColor = {1, 0.5f, 0, 1},
                              .endColor = {1, 0.5f, 0, 0},
                              .gravity = {0, -10}},
                             {3, 1});
    ASSERT_EQ(p->ParticleCount(), 1u);
    EXPECT_EQ(p->Particles()[0].position, (Vector2{3, 1}));
    runtime().StepFrames(30);
    const Particle& q = p->Particles()[0];
    // v_k = 2 − 10·k·dt, y = 1 + Σ v_k·dt.
    float y = 1, v = 2;
    for (int k = 0; k < 30; ++k) {
        // The speed changes before the position, as in the simulation. In the other order, y would
        // come out about 0.083 higher after 30 frames, far outside the tolerance.
        v -= 10 * kFrame;
        y += v * kFrame;
    }
    EXPECT_NEAR(q.position.x, 3, 1e-5f);
    EXPECT_NEAR(q.position.y, y, 1e-4f);
    // Half-way through its life the particle is half-way between the two sizes, (0.2 + 1) / 2 =
    // 0.6, and its alpha has fallen from 1 to 0.5.
    EXPECT_NEAR(q.size, 0.6f, 1e-3f);
    EXPECT_NEAR(q.color.a, 0.5f, 1e-3f);
    Time::SetTimeScale(0);
    runtime().StepFrames(30);
    EXPECT_NEAR(p->Particles()[0].position.y, y, 1e-4f);  // frozen while time stands still
}

TEST_F(ParticleTest, DirectionsStayWithinTheSpread) {
    // The burst gives 100 directions at once, and the speed of 1 gives each particle a velocity
    // whose angle can be measured.
    ParticleSystem* p =
        Make({.emissionRate = 0, .burstCount = 100, .startSpeed = 1, .direction = 0, .spread = 60});
    runtime().Step();
    ASSERT_EQ(p->ParticleCount(), 100u);
    for (const Particle& q : p->Particles()) {
        // The factor turns radians into degrees.
        const float degrees = std::atan2(q.velocity.y, q.velocity.x) * 57.2957795f;
        // The spread is the full angle, so 60 allows 30 degrees to either side of the direction;
        // the extra 0.001 allows for rounding in the conversion.
        EXPECT_LE(std::fabs(degrees), 30.001f);
    }
}

}  // namespace
}  // namespace Engine
