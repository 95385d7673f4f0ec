// Bodies moved by the world through the frame loop: gravity, time scale, forces, transforms.
#include <cmath>

#include "physics_fixture.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace Engine::PhysicsTest {
namespace {

// The step length the expected values assume for one frame at time scale 1.
constexpr float kFrame = 1.0f / 60;

// Box2D integrates velocity before position, so after n steps of dt from rest under acceleration
// a the drop is a·dt²·n(n+1)/2.
float Drop(float acceleration, float dt, int steps) {
    // With -9.81 and 30 steps of 1/60 this is -9.81 · 465 / 3600, about -1.267. The continuous
    // a·t²/2 would give -1.226, a gap well outside the test's tolerance, so the step count has to
    // enter the formula.
    return acceleration * dt * dt * steps * (steps + 1) / 2;
}

class PhysicsMotion : public PhysicsTestBase {};

TEST_F(PhysicsMotion, FallsByTheScaledFrameTimeUnderScaledGravity) {
    struct Case {
        const char* what;
        float timeScale;
        float gravityScale;
        Vector2 gravity;
    };
    const Case cases[] = {
        {"default gravity", 1, 1, {0, -9.81f}},
        {"half time", 0.5f, 1, {0, -9.81f}},
        {"double time", 2, 1, {0, -9.81f}},
        {"time stopped", 0, 1, {0, -9.81f}},
        {"no gravity for this body", 1, 0, {0, -9.81f}},
        {"reversed gravity for this body", 1, -5, {0, -9.81f}},
        {"stronger world gravity", 1, 1, {0, -20}},
    };
    constexpr int kSteps = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        // Just the last row differs from the default, so the rows before it run on the gravity the
        // runtime starts with.
        if (c.gravity != Physics2D::Gravity()) Physics2D::SetGravity(c.gravity);
        GameObject* ball = Place("Ball", {0, 0});
        Body(ball, BodyType::Dynamic, c.gravityScale);
        Box(ball, {1, 1});
        Time::SetTimeScale(c.timeScale);
        runtime().StepFrames(kSteps);
        // Time scale changes the length of a step, not how many there are. Half time means 30
        // steps of 1/120 and so a quarter of the drop; double time means four times the drop.
        const float expected = Drop(c.gravity.y * c.gravityScale, kFrame * c.timeScale, kSteps);
        // The fixed part of the tolerance serves the rows where the expected drop is 0, the
        // relative part the long falls.
        EXPECT_NEAR(ball->Position().y, expected, 1e-3f + std::fabs(expected) * 1e-3f);
        EXPECT_FLOAT_EQ(ball->Position().x, 0);
    }
}

TEST_F(PhysicsMotion, DefaultGravityPointsDown) {
    EXPECT_EQ(Physics2D::Gravity(), (Vector2{0, -9.81f}));
}

TEST_F(PhysicsMotion, StoppedTimeFreezesBodiesAndLetsThemGoOnAfterwards) {
    GameObject* ball = Place("Ball", {0, 0});
    Rigidbody2D* rb = Body(ball, BodyType::Dynamic, 0);
    Box(ball, {1, 1});
    rb->SetVelocity({3, 0});
    runtime().StepFrames(6);
    const Vector3 before = ball->Position();
    Time::SetTimeScale(0);
    runtime().StepFrames(20);
    // Exact equality: a step with stopped time must not write even a rounding change.
    EXPECT_EQ(ball->Position(), before);
    EXPECT_EQ(rb->Velocity(), (Vector2{3, 0}));
    Time::SetTimeScale(1);
    runtime().StepFrames(6);
    // Six moving frames before the stop and six after make 12, so x is 3 · 12 / 60 = 0.6. Had the
    // 20 stopped frames counted, it would be 1.6.
    EXPECT_NEAR(ball->Position().x, 3 * 12 * kFrame, 1e-4f);
}

TEST_F(PhysicsMotion, LandsOnAStaticGroundAndStaysThere) {
    GameObject* ground = Place("Ground", {0, -5}, 9);
    // No Rigidbody2D here: a collider alone gives the world an immovable shape.
    Box(ground, {20, 1});
    Recorder* groundHits = Record(ground);
    GameObject* ball = Place("Ball", {0, 0}, 10);
    Body(ball);
    Box(ball, {1, 1});
    Recorder* ballHits = Record(ball);

    // Three seconds. The fall of 4 units takes about 0.9, which leaves the rest for settling and
    // for showing that the ball stays put.
    runtime().StepFrames(180);
    // The ground's top is at -5 + 0.5 = -4.5 and the ball's half height is 0.5, so it rests at -4.
    // The tolerance leaves room for the small overlap Box2D allows between touching shapes.
    EXPECT_NEAR(ball->Position().y, -4.0f, 0.03f);
    EXPECT_NEAR(ball->GetComponent<Rigidbody2D>()->Velocity().y, 0, 0.05f);
    // One hit for the whole rest: enter callbacks must not repeat while the shapes stay in touch.
    ASSERT_EQ(ballHits->hits.size(), 1u);
    EXPECT_FALSE(ballHits->hits[0].trigger);
    EXPECT_EQ(ballHits->hits[0].name, "Ground");
    EXPECT_EQ(ballHits->hits[0].layer, 9);
    EXPECT_NEAR(ballHits->hits[0].normal.x, 0, 1e-4f);
    EXPECT_NEAR(ballHits->hits[0].normal.y, 1, 1e-4f);  // pushes the ball up, away from the ground
    ASSERT_EQ(groundHits->hits.size(), 1u);
    EXPECT_EQ(groundHits->hits[0].name, "Ball");
    EXPECT_EQ(groundHits->hits[0].layer, 10);
    // Both objects hear of the same contact, each with the normal pointing towards itself, so the
    // signs are opposite.
    EXPECT_NEAR(groundHits->hits[0].normal.y, -1, 1e-4f);
}

TEST_F(PhysicsMotion, MassSetsTheBodysMassWhateverItsSize) {
    struct Case {
        float mass;
        Vector2 size;
        Vector2 push;
        ForceMode2D mode;
        Vector2 velocity;  // after one frame
    };
    // A force adds push / mass · dt and an impulse push / mass: 6 / 2 is 3 for the impulse and 3 /
    // 60 for the force. Rows two and three differ in size alone and expect the same speed, which
    // fails if Box2D's mass from area and density gets through.
    const Case cases[] = {
        {1, {1, 1}, {6, 0}, ForceMode2D::Force, {6 * kFrame, 0}},
        {2, {1, 1}, {6, 0}, ForceMode2D::Force, {3 * kFrame, 0}},
        {2, {4, 3}, {6, 0}, ForceMode2D::Force, {3 * kFrame, 0}},
        {0.5f, {0.2f, 0.2f}, {0, 6}, ForceMode2D::Force, {0, 12 * kFrame}},
        {2, {4, 3}, {6, 0}, ForceMode2D::Impulse, {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mass " << c.mass << ", size " << c.size.x << "x" << c.size.y);
        Restart();
        GameObject* o = Place("Box", {0, 0});
        Rigidbody2D* rb = Body(o, BodyType::Dynamic, 0);
        rb->mass = c.mass;
        Box(o, c.size);
        runtime().Step();  // the body exists from here
        rb->AddForce(c.push, c.mode);
        runtime().Step();
        EXPECT_NEAR(rb->Velocity().x, c.velocity.x, 1e-5f);
        EXPECT_NEAR(rb->Velocity().y, c.velocity.y, 1e-5f);
        runtime().Step();  // the force was for one step only
        EXPECT_NEAR(rb->Velocity().x, c.velocity.x, 1e-5f);
        EXPECT_NEAR(rb->Velocity().y, c.velocity.y, 1e-5f);
    }
}

TEST_F(PhysicsMotion, AForceWaitsForAStepThatRuns) {
    GameObject* o = Place("Box", {0, 0});
    Rigidbody2D* rb = Body(o, BodyType::Dynamic, 0);
    Box(o, {1, 1});
    rb->AddForce({0, 60});  // before the body exists
    Time::SetTimeScale(0);
    runtime().StepFrames(3);
    EXPECT_EQ(rb->Velocity(), (Vector2{}));
    Time::SetTimeScale(1);
    runtime().StepFrames(3);
    // 60 · 1/60 on a mass of 1 gives 1. The stopped frames must neither use the force up nor add
    // to it, and of the three running frames just the first may apply it; otherwise the speed
    // would be 0 or 3.
    EXPECT_NEAR(rb->Velocity().y, 1, 1e-5f);
}

TEST_F(PhysicsMotion, ATransformSetByCodeMovesADynamicBodyAndKeepsItsVelocity) {
    GameObject* o = Place("Box", {0, 0});
    Rigidbody2D* rb = Body(o, BodyType::Dynamic, 0);
    Box(o, {1, 1});
    rb->SetVelocity({1, 0});
    runtime().StepFrames(60);
    EXPECT_NEAR(o->Position().x, 1, 1e-4f);
    o->SetPosition({10, 2, 0});
    runtime().Step();
    // The new transform has to reach the body before the step writes positions back. If it did
    // not, x would carry on from 1 to about 1.017 instead of starting at 10.
    EXPECT_NEAR(o->Position().x, 10 + kFrame, 1e-4f);
    EXPECT_NEAR(o->Position().y, 2, 1e-6f);
    EXPECT_EQ(rb->Velocity(), (Vector2{1, 0}));
}

TEST_F(PhysicsMotion, KinematicBodiesFollowTheirTransforms) {
    GameObject* o = Place("Mover", {0, 0});
    // Gravity scale stays at 1, so the unchanged y below shows that gravity does not act on a
    // kinematic body.
    Body(o, BodyType::Kinematic);
    Box(o, {1, 1});
    for (int i = 1; i <= 10; ++i) {
        o->SetPosition({0.5f * i, 0, 0});
        runtime().Step();
        EXPECT_FLOAT_EQ(o->Position().x, 0.5f * i);
        EXPECT_FLOAT_EQ(o->Position().y, 0);
    }
}

TEST_F(PhysicsMotion, SimulationOffHoldsTheBodyWhereItIs) {
    GameObject* o = Place("Auto", {0, 0});
    Rigidbody2D* rb = Body(o);
    Box(o, {1, 1});
    runtime().StepFrames(10);
    const Vector3 held = o->Position();
    const Vector2 v = rb->Velocity();
    rb->SetSimulated(false);
    EXPECT_FALSE(rb->Simulated());
    runtime().StepFrames(30);
    EXPECT_EQ(o->Position(), held);
    rb->SetSimulated(true);
    runtime().Step();
    // The velocity is kept through the pause and one step of gravity is added to it; the 30 frames
    // spent switched off are not made up.
    EXPECT_NEAR(rb->Velocity().y, v.y - 9.81f * kFrame, 1e-4f);
    EXPECT_LT(o->Position().y, held.y);
}

TEST_F(PhysicsMotion, ADeactivatedBodyLeavesTheWorldAndComesBackAtRest) {
    GameObject* o = Place("Part", {0, 0});
    Rigidbody2D* rb = Body(o);
    Box(o, {1, 1});
    runtime().StepFrames(10);
    EXPECT_EQ(World().BodyCount(), 1u);
    o->SetActive(false);
    // The body is taken out during a step, so the count is read after one.
    runtime().Step();
    EXPECT_EQ(World().BodyCount(), 0u);
    o->SetPosition({5, 5, 0});
    o->SetActive(true);
    // Ten frames of falling had built up about -1.6; switching the object back on must not bring
    // that back.
    EXPECT_EQ(rb->Velocity(), (Vector2{}));
    runtime().Step();
    EXPECT_EQ(World().BodyCount(), 1u);
    EXPECT_EQ(World().FixtureCount(), 1u);
    // One step from rest drops 9.81 / 3600, about 0.0027. With the old velocity kept it would be
    // about 0.03.
    EXPECT_NEAR(o->Position().y, 5 - 9.81f * kFrame * kFrame, 1e-5f);
}

TEST_F(PhysicsMotion, ABodyOnAChildOfAnotherBodyIsNotDraggedByItsParent) {
    // Moving a parent's transform moves its child's too, so the outcome could depend on which body
    // is written back first. Both creation orders have to give the same result.
    for (bool childFirst : {false, true}) {
        SCOPED_TRACE(childFirst ? "child's body made first" : "parent's body made first");
        Restart();
        GameObject* parent = Place("Auto", {0, 0});
        GameObject* child = Place("Part", {2, 0}, 0, parent);
        if (childFirst) Body(child, BodyType::Dynamic, 0);
        Body(parent);
        if (!childFirst) Body(child, BodyType::Dynamic, 0);
        runtime().StepFrames(30);
        // Thirty steps of default gravity drop the parent by about 1.27, enough to show if the
        // child were carried along.
        EXPECT_LT(parent->Position().y, -1);
        EXPECT_NEAR(child->Position().x, 2, 1e-5f);
        EXPECT_NEAR(child->Position().y, 0, 1e-5f);
    }
}

TEST_F(PhysicsMotion, AKinematicBodyOnAChildFollowsItsMovingParent) {
    GameObject* parent = Place("Auto", {0, 0});
    Body(parent);
    GameObject* magnet = Place("Magnet", {1, 0}, 0, parent);
    Body(magnet, BodyType::Kinematic);
    Circle(magnet, 1, true);
    runtime().StepFrames(30);
    // The child's offset in y is 0, so it must match the parent's height. A position written back
    // one frame late would be off by about 0.08.
    EXPECT_NEAR(magnet->Position().y, parent->Position().y, 1e-5f);
    EXPECT_NEAR(magnet->Position().x, 1, 1e-5f);
}

TEST_F(PhysicsMotion, ARotatingBodyTurnsItsObjectUnlessRotationIsFrozen) {
    for (bool frozen : {true, false}) {
        SCOPED_TRACE(frozen ? "frozen" : "free");
        Restart();
        GameObject* o = Place("Wheel", {0, 0});
        Rigidbody2D* rb = Body(o, BodyType::Dynamic, 0);
        rb->freezeRotation = frozen;
        Box(o, {1, 1});
        // A small fast body strikes one corner of the top face: an off-centre blow.
        GameObject* hammer = Place("Hammer", {0.45f, 3});
        Rigidbody2D* hrb = Body(hammer, BodyType::Dynamic, 0);
        Box(hammer, {0.1f, 0.1f});
        hrb->SetVelocity({0, -30});
        runtime().StepFrames(30);
        if (frozen)
            EXPECT_FLOAT_EQ(o->RotationZ(), 0);
        else
            EXPECT_GT(std::fabs(o->RotationZ()), 1);
    }
}

TEST_F(PhysicsMotion, SceneUnloadLeavesOnlyTheBodiesOfKeptObjects) {
    SceneManager::Register("Play", [] {
        GameObject* ground = CreateObject("Ground");
        ground->SetPosition({0, -5, 0});
        ground->AddComponent<BoxCollider2D>()->size = {20, 1};
        for (int i = 0; i < 3; ++i) {
            GameObject* coin = CreateObject("Coin");
            coin->AddComponent<Rigidbody2D>();
            coin->AddComponent<CircleCollider2D>();
        }
    });
    SceneManager::Register("Empty", [] {});
    GameObject* kept = Place("Bridge", {0, 0});
    kept->DontDestroyOnLoad();
    Body(kept, BodyType::Kinematic);
    Box(kept, {1, 1});
    runtime().LoadSceneNow("Play");
    runtime().StepFrames(5);
    // Ground, three coins and the kept object. The ground counts although it has a collider and no
    // Rigidbody2D.
    EXPECT_EQ(World().BodyCount(), 5u);
    SceneManager::LoadScene("Empty");
    // The load asked for above takes effect in this step, and the old scene's bodies must be gone
    // by its end.
    runtime().Step();
    EXPECT_EQ(World().BodyCount(), 1u);
    EXPECT_EQ(World().FixtureCount(), 1u);
    runtime().StepFrames(5);
    EXPECT_EQ(World().BodyCount(), 1u);
}

}  // namespace
}  // namespace Engine::PhysicsTest
