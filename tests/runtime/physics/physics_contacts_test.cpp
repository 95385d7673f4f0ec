// Contact-begin callbacks: who gets them, when, and what they may do.
#include <functional>

#include "physics_fixture.h"
#include "platform/log.h"

namespace Engine::PhysicsTest {
namespace {

// The sensor is dynamic so that it can meet kinematic and static shapes alike, and it has no
// gravity so that it stays at the origin, where the distances in these tests are measured from.
// Sweep moves the other object through its transform, not by velocity.
class PhysicsContacts : public PhysicsTestBase {
protected:
    // A dynamic trigger with no gravity (like the magnet that follows the auto) at the origin.
    GameObject* Sensor(const std::string& name = "Magnet", int layer = 14) {
        GameObject* o = Place(name, {0, 0}, layer);
        Body(o, BodyType::Dynamic, 0);
        Circle(o, 1, true);
        return o;
    }
    // Steps while moving the object left from x0 by step per frame for the given frames.
    void Sweep(GameObject* o, float x0, float step, int frames) {
        // The first frame places the object at x0 itself, so the last one is at x0 - step *
        // (frames - 1): 6 - 0.25 * 47 = -5.75 for 48 frames. A step follows each placement, so no
        // position is skipped.
        for (int i = 0; i < frames; ++i) {
            o->SetPosition({x0 - step * i, o->Position().y, 0});
            runtime().Step();
        }
    }
};

TEST_F(PhysicsContacts, ADynamicTriggerMeetsEveryKindOfBodyMovedByItsTransform) {
    struct Case {
        const char* what;
        bool hasBody;
        BodyType type;
        bool trigger;
        int expected;  // begins per pass
    };
    const Case cases[] = {
        {"kinematic solid", true, BodyType::Kinematic, false, 1},
        {"kinematic trigger", true, BodyType::Kinematic, true, 1},
        {"static solid (no rigidbody)", false, BodyType::Static, false, 1},
        {"static trigger (no rigidbody)", false, BodyType::Static, true, 1},
        {"dynamic without gravity", true, BodyType::Dynamic, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        GameObject* sensor = Sensor();
        Recorder* sensorHits = Record(sensor);
        GameObject* coin = Place("Coin(Clone)", {6, 0}, 11);
        // The type is read only when hasBody is set; in the rows without a rigidbody it merely
        // fills the field.
        if (c.hasBody) Body(coin, c.type, 0);
        Box(coin, {0.5f, 0.5f}, c.trigger);
        Recorder* coinHits = Record(coin);

        Sweep(coin, 6, 0.25f, 48);  // passes right through the sensor to x = -5.75
        // ASSERT rather than EXPECT, because the next line indexes the first hit and must not run
        // on an empty list.
        ASSERT_EQ(sensorHits->hits.size(), 1u);
        // The leading true marks a trigger meeting, which carries no normal. It is true for the
        // solid coins too, on both sides, since one trigger of the two is enough.
        EXPECT_EQ(sensorHits->hits[0], (Hit{true, "Coin(Clone)", 11, {}}));
        ASSERT_EQ(coinHits->hits.size(), 1u);
        EXPECT_EQ(coinHits->hits[0], (Hit{true, "Magnet", 14, {}}));

        // The jump goes from x = -5.75 to 6 in a single step, right over the sensor. The totals of
        // two below show that only the sweeps count: a begin for the jump would make three.
        Sweep(coin, 6, 0.25f, 48);  // back to the right (a jump, no touch) and through again
        EXPECT_EQ(sensorHits->hits.size(), 2u);
        EXPECT_EQ(coinHits->hits.size(), 2u);
    }
}

TEST_F(PhysicsContacts, ABodyLedByItsTransformIsWhereItsObjectIsWhateverItsMovesSuggest) {
    // Each case leaves a kinematic coin at rest at x = 1.5, a quarter clear of the sensor, where
    // one more step of 0.3 to the left would overlap it.
    struct Case {
        const char* what;
        std::function<GameObject*()> bring;
    };
    auto coin = [](const char* name, Vector2 at) {
        GameObject* o = Place(name, at, 11);
        Body(o, BodyType::Kinematic, 0);
        Box(o, {0.5f, 0.5f}, true);
        return o;
    };
    const Case cases[] = {
        {"stops after a steady approach",
         [&] {
             // Sixteen frames end at 6 - 0.3 * 15 = 1.5, where the coin's left edge is at 1.25 and
             // the sensor's rim at 1. Were the body carried on by its last move, it would be at
             // 1.2 with its edge at 0.95, inside the sensor.
             GameObject* o = coin("Coin", {6, 0});
             Sweep(o, 6, 0.3f, 16);
             return o;
         }},
        {"made there while another scrolls towards it",
         [&] {
             // Ten frames bring this one to 6 - 0.3 * 9 = 3.3, and the later move to 3 continues
             // at the same pace. It runs at y = 10, far from the sensor, so a hit could come only
             // from the new coin taking over that motion.
             GameObject* ahead = coin("Ahead", {6, 10});
             Sweep(ahead, 6, 0.3f, 10);
             GameObject* o = coin("Coin", {1.5f, 0});
             ahead->SetPosition({3, 10, 0});  // still scrolling as the coin's body is made
             return o;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Recorder* hits = Record(Sensor());
        GameObject* held = c.bring();
        // The object is not moved during these frames, so a body that ran ahead of its transform
        // would have time to touch the sensor and leave a hit.
        runtime().StepFrames(5);
        EXPECT_FLOAT_EQ(held->Position().x, 1.5f);
        EXPECT_TRUE(hits->hits.empty());
    }
}

// Box2D makes contacts only where at least one of the bodies is dynamic. The circle of radius 1
// and the box at 0.5 overlap from the start, so the empty list is due to the body types and not to
// distance.
TEST_F(PhysicsContacts, TwoKinematicBodiesNeverMeet) {
    GameObject* a = Place("A", {0, 0});
    Body(a, BodyType::Kinematic);
    Circle(a, 1, true);
    Recorder* hits = Record(a);
    GameObject* b = Place("B", {0.5f, 0});
    Body(b, BodyType::Kinematic);
    Box(b, {1, 1});
    runtime().StepFrames(5);
    EXPECT_TRUE(hits->hits.empty());
}

TEST_F(PhysicsContacts, TheLayerMatrixDecidesWhichLayersMeet) {
    struct Case {
        int sensorLayer, otherLayer;
        bool collide;
    };
    const Case cases[] = {{14, 11, true}, {14, 11, false}, {10, 10, false}, {0, 31, false}, {3, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sensorLayer << " with " << c.otherLayer << ": " << c.collide);
        Restart();
        // Set in one order only, then read in both: the matrix has to be symmetric, because either
        // layer may come first when a pair is filtered.
        Physics2D::SetLayerCollision(c.sensorLayer, c.otherLayer, c.collide);
        EXPECT_EQ(Physics2D::LayersCollide(c.sensorLayer, c.otherLayer), c.collide);
        EXPECT_EQ(Physics2D::LayersCollide(c.otherLayer, c.sensorLayer), c.collide);
        Recorder* hits = Record(Sensor("S", c.sensorLayer));
        // Placed inside the sensor's radius, so the shapes overlap from the first step and the
        // matrix alone decides whether there is a hit.
        GameObject* other = Place("O", {0.5f, 0}, c.otherLayer);
        Box(other, {1, 1});
        runtime().StepFrames(3);
        EXPECT_EQ(hits->hits.size(), c.collide ? 1u : 0u);
    }
}

TEST_F(PhysicsContacts, TurningTheMatrixOffLaterEndsMeetingsAndOnAgainBeginsThem) {
    Recorder* hits = Record(Sensor("S", 14));
    GameObject* other = Place("O", {0.5f, 0}, 11);
    Box(other, {1, 1});
    runtime().Step();
    ASSERT_EQ(hits->hits.size(), 1u);
    // Neither object moves from here on. While the pair is off the count stays at 1, and switching
    // it on must produce a second begin from the overlap that was there all along.
    Physics2D::SetLayerCollision(14, 11, false);
    runtime().StepFrames(3);
    EXPECT_EQ(hits->hits.size(), 1u);
    Physics2D::SetLayerCollision(14, 11, true);
    runtime().StepFrames(3);
    EXPECT_EQ(hits->hits.size(), 2u);
}

TEST_F(PhysicsContacts, AnObjectMovedToAnotherLayerIsFilteredByItsNewLayer) {
    Physics2D::SetLayerCollision(14, 13, false);
    Recorder* hits = Record(Sensor("S", 14));
    GameObject* other = Place("O", {8, 0}, 11);
    Box(other, {1, 1});
    // This step puts the shape into the world under layer 11, which the sensor does meet. Without
    // it the shape would be built with layer 13 from the start, and the test would not show that a
    // filter already in place is replaced.
    runtime().Step();
    other->SetLayer(13);
    // Moved onto the sensor only after the layer change, so a hit here would mean the old layer 11
    // was still in use.
    other->SetPosition({0.5f, 0, 0});
    runtime().StepFrames(3);
    EXPECT_TRUE(hits->hits.empty());
}

TEST_F(PhysicsContacts, SwitchingAShapeOffStopsItsContactsAndOnAgainBeginsThemAnew) {
    struct Case {
        const char* what;
        std::function<void(GameObject* zone, GameObject* body, bool on)> toggle;
    };
    const Case cases[] = {
        {"collider component",
         [](GameObject* zone, GameObject*, bool on) { zone->GetComponent<Collider2D>()->SetEnabled(on); }},
        {"zone object", [](GameObject* zone, GameObject*, bool on) { zone->SetActive(on); }},
        {"body object", [](GameObject*, GameObject* body, bool on) { body->SetActive(on); }},
        {"body simulation",
         [](GameObject*, GameObject* body, bool on) { body->GetComponent<Rigidbody2D>()->SetSimulated(on); }},
        {"off and on within one frame",
         [](GameObject* zone, GameObject*, bool on) {
             // The call for off does nothing, so the count of 1 checked after it holds trivially.
             // Both switches happen in the call for on, with no step between them, and must still
             // end the old contact and begin a new one.
             if (!on) return;
             zone->GetComponent<Collider2D>()->SetEnabled(false);
             zone->GetComponent<Collider2D>()->SetEnabled(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        GameObject* zone = Place("Zone", {0, 0}, 12);
        // The 4 by 4 zone encloses the 1 by 1 body and nothing moves, so a begin after the first
        // can come only from the toggle.
        Box(zone, {4, 4}, true);
        GameObject* body = Place("Auto", {0, 0}, 10);
        Body(body, BodyType::Dynamic, 0);
        Box(body, {1, 1});
        Recorder* hits = Record(body);
        runtime().StepFrames(3);
        ASSERT_EQ(hits->hits.size(), 1u);
        c.toggle(zone, body, false);
        runtime().StepFrames(3);
        EXPECT_EQ(hits->hits.size(), 1u);
        c.toggle(zone, body, true);
        runtime().StepFrames(3);
        EXPECT_EQ(hits->hits.size(), 2u);
        EXPECT_EQ(hits->hits.back(), (Hit{true, "Zone", 12, {}}));
    }
}

TEST_F(PhysicsContacts, ADisabledGroundLetsABodyFallThrough) {
    GameObject* ground = Place("Ground", {0, -2}, 9);
    // The ground's top is at -2 + 0.5 = -1.5, so a ball resting on it would stop at y = -1. Ending
    // below -3 shows it went through.
    Box(ground, {20, 1})->SetEnabled(false);
    GameObject* ball = Place("Ball", {0, 0});
    Body(ball);
    Box(ball, {1, 1});
    runtime().StepFrames(60);
    EXPECT_LT(ball->Position().y, -3);
}

TEST_F(PhysicsContacts, AShapeOnAChildMovesWithTheBodyAndReportsToBothObjects) {
    GameObject* ground = Place("Ground", {0, -5}, 9);
    Box(ground, {20, 1});
    GameObject* autoObject = Place("Auto", {0, 0}, 10);
    Body(autoObject);
    Recorder* parentHits = Record(autoObject);
    GameObject* wheel = Place("Wheel", {0, -1}, 10, autoObject);
    // The auto has no shape of its own; the wheel's circle belongs to the auto's body. That is why
    // the auto's recorder hears of the ground as well.
    Circle(wheel, 0.5f);
    Recorder* wheelHits = Record(wheel);
    Recorder* disabledHits = Record(wheel);
    disabledHits->SetEnabled(false);

    runtime().StepFrames(180);
    // The ground's top is at -5 + 0.5 = -4.5, so the wheel of radius 0.5 rests at -4 and the auto,
    // one unit above it, at -3. The tolerance leaves room for the solver's small overlap at rest.
    EXPECT_NEAR(wheel->Position().y, -4.0f, 0.03f);
    EXPECT_NEAR(autoObject->Position().y, -3.0f, 0.03f);
    ASSERT_EQ(wheelHits->hits.size(), 1u);
    EXPECT_EQ(wheelHits->hits[0].name, "Ground");
    ASSERT_EQ(parentHits->hits.size(), 1u);
    EXPECT_EQ(parentHits->hits[0].layer, 9);
    EXPECT_EQ(disabledHits->hits.size(), 1u);  // as in the usual engines: disabled still hears
}

// The body a shape goes on is looked up again whenever the objects above it or the bodies change:
// moved under a body (directly or below one of its children), given a body above it, or moved out.
TEST_F(PhysicsContacts, AShapeGoesOntoWhicheverBodyCarriesItNow) {
    struct Case {
        const char* what;
        bool bodyFromTheStart;
        bool underTheAutoFromTheStart;
        std::function<void(GameObject& autoObject, GameObject& frame, GameObject& bumper)> change;
        bool carried;  // after the change
    };
    const Case cases[] = {
        {"moved under a body", true, false,
         [](GameObject& a, GameObject&, GameObject& b) { b.SetParent(&a); }, true},
        {"moved under a body's child", true, false,
         [](GameObject&, GameObject& f, GameObject& b) { b.SetParent(&f); }, true},
        {"given a body above it", false, true, [](GameObject& a, GameObject&, GameObject&) { Body(&a); },
         true},
        {"moved out from under its body", true, true,
         [](GameObject&, GameObject&, GameObject& b) { b.SetParent(nullptr); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* ground = Place("Ground", {0, -5}, 9);
        Box(ground, {20, 1});
        GameObject* autoObject = Place("Auto", {0, 0}, 10);
        if (c.bodyFromTheStart) Body(autoObject);
        GameObject* frame = Place("Frame", {0, 0}, 10, autoObject);
        GameObject* bumper = Place("Bumper", {0, -1}, 10, c.underTheAutoFromTheStart ? autoObject : nullptr);
        Box(bumper, {1, 1});
        Recorder* bumperHits = Record(bumper);
        // Lets the shape settle on the body it has before the change, so that the change has to
        // move it and not merely place it for the first time.
        runtime().Step();

        c.change(*autoObject, *frame, *bumper);
        runtime().StepFrames(180);
        if (c.carried) {
            EXPECT_NEAR(autoObject->Position().y, -3.0f, 0.03f);  // landed on its bumper
            // Two bodies are the ground's and the auto's, with the bumper's shape riding on the
            // latter. A collider with no rigidbody on or above it gets a body of its own, which
            // makes three in the other branch.
            EXPECT_EQ(World().BodyCount(), 2u);
            EXPECT_EQ(bumperHits->hits, (std::vector<Hit>{{false, "Ground", 9, {0, 1}}}));
        } else {
            EXPECT_LT(autoObject->Position().y, -10.0f);  // fell through, the bumper left behind
            EXPECT_NEAR(bumper->Position().y, -1.0f, 0.01f);
            EXPECT_EQ(World().BodyCount(), 3u);
        }
        // The bumper is listed by itself because one case leaves it without a parent. This test
        // goes on in the same world, so the step below has to clear these bodies before the next
        // case counts them.
        for (GameObject* o : {ground, autoObject, bumper}) Destroy(o);
        runtime().Step();
    }
}

// A collider's settings are plain fields: one changed after its shape is in the world reshapes it
// at the next step. Each floor first misses the falling box, then is changed to catch it.
TEST_F(PhysicsContacts, ChangingAColliderReshapesItAtTheNextStep) {
    struct Case {
        const char* what;
        std::function<Collider2D*(GameObject& floor)> make;
        std::function<void(Collider2D& c)> change;
    };
    const std::vector<Vector2> farTriangle{{20, 0}, {22, 0}, {21, 1}};
    const std::vector<Vector2> slab{{-10, -0.5f}, {10, -0.5f}, {10, 0.5f}, {-10, 0.5f}};
    // With the offset of 25 still in place this slab spans x = -15 to 15, under the box at x = 0,
    // while the far triangle spans 45 to 47.
    const std::vector<Vector2> slabReachingTheBox{{-40, -0.5f}, {-10, -0.5f}, {-10, 0.5f}, {-40, 0.5f}};
    const Case cases[] = {
        {"box offset",
         [](GameObject& f) {
             return Box(&f, {20, 1});
         },
         [](Collider2D& c) { c.offset = {}; }},
        {"box size",
         [](GameObject& f) {
             return Box(&f, {20, 1});
         },
         [](Collider2D& c) {
             // Still centred at x = 25, the floor now reaches from -5 to 55; at its first width of
             // 20 it covered only 15 to 35.
             static_cast<BoxCollider2D&>(c).size = {60, 1};
         }},
        {"circle radius", [](GameObject& f) { return Circle(&f, 0.5f); },
         [](Collider2D& c) { static_cast<CircleCollider2D&>(c).radius = 25; }},
        {"circle offset", [](GameObject& f) { return Circle(&f, 0.5f); },
         [](Collider2D& c) { c.offset = {}; }},
        {"polygon points",
         [&](GameObject& f) {
             auto* p = f.AddComponent<PolygonCollider2D>();
             p->points = farTriangle;
             return p;
         },
         [&](Collider2D& c) { static_cast<PolygonCollider2D&>(c).points = slabReachingTheBox; }},
        {"polygon offset",
         [&](GameObject& f) {
             auto* p = f.AddComponent<PolygonCollider2D>();
             p->points = slab;
             return p;
         },
         [](Collider2D& c) { c.offset = {}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* floor = Place("Floor", {0, -5}, 9);
        Collider2D* collider = c.make(*floor);
        // Set before the first step, so each floor is first built out of the box's path.
        collider->offset = {25, 0};  // far to the right of the box
        GameObject* box = Place("Box", {0, 0}, 10);
        Body(box);
        Box(box, {1, 1});
        Recorder* boxHits = Record(box);
        // Builds the floor's shape from the old settings. A change made before this step would
        // only affect how the shape is first made, not whether it is rebuilt.
        runtime().Step();

        c.change(*collider);
        runtime().StepFrames(120);
        std::vector<std::string> met;
        for (const Hit& h : boxHits->hits) met.push_back(h.name);
        // Compares the whole list, so it fails both when the box misses the floor and when the
        // rebuilt shape reports a second begin.
        EXPECT_EQ(met, std::vector<std::string>{"Floor"});
        for (GameObject* o : {floor, box}) Destroy(o);
        runtime().Step();
    }
}

TEST_F(PhysicsContacts, AColliderTurnedIntoATriggerOrBackIsRebuiltAsOne) {
    for (bool trigger : {true, false}) {
        SCOPED_TRACE(trigger ? "made a trigger" : "made solid");
        Restart();
        GameObject* floor = Place("Floor", {0, -5}, 9);
        // Starts as the opposite of what it is changed to below, and the step after it builds that
        // version first.
        BoxCollider2D* collider = Box(floor, {20, 1}, !trigger);
        GameObject* box = Place("Box", {0, 0}, 10);
        Body(box);
        Box(box, {1, 1});
        Recorder* boxHits = Record(box);
        runtime().Step();

        collider->isTrigger = trigger;
        runtime().StepFrames(120);
        if (trigger) {
            EXPECT_LT(box->Position().y, -6);  // fell through
            EXPECT_EQ(boxHits->hits, (std::vector<Hit>{{true, "Floor", 9, {}}}));
        } else {
            // The floor's top is at -4.5 and the box is half a unit deep below its centre, so it
            // rests at -4. Only this solid meeting carries a normal, pointing up from the floor
            // towards the box.
            EXPECT_NEAR(box->Position().y, -4, 0.03f);  // landed
            EXPECT_EQ(boxHits->hits, (std::vector<Hit>{{false, "Floor", 9, {0, 1}}}));
        }
    }
}

// A shape on a child of its body's object sits where the child is on the body: moved along the
// body (which itself moves every step), it is rebuilt there.
TEST_F(PhysicsContacts, AShapeOnAChildMovedAlongItsBodyIsRebuiltWhereTheChildIsNow) {
    GameObject* ground = Place("Ground", {0, -5}, 9);
    Box(ground, {20, 1});
    GameObject* autoObject = Place("Auto", {0, 0}, 10);
    Body(autoObject);
    GameObject* bumper = Place("Bumper", {30, -1}, 10, autoObject);  // clear of the ground
    Box(bumper, {1, 1});
    Recorder* bumperHits = Record(bumper);
    // The auto falls during these frames, so the child moves in the world without moving on the
    // body. After that only its local position changes; a shape left at x = 30 would miss the
    // ground, which ends at x = 10, and the auto would never land.
    runtime().StepFrames(5);

    bumper->SetLocalPosition({0, -1, 0});
    runtime().StepFrames(180);
    EXPECT_NEAR(autoObject->Position().y, -3.0f, 0.03f);  // landed on its bumper
    EXPECT_EQ(bumperHits->hits, (std::vector<Hit>{{false, "Ground", 9, {0, 1}}}));
}

TEST_F(PhysicsContacts, CallbacksMayDeactivateOrDestroyWhatTheyTouch) {
    struct Case {
        const char* what;
        std::function<void(GameObject* coin, GameObject* other)> action;
        std::size_t coinHits;  // two autos touch the coin in the same step
    };
    const Case cases[] = {
        {"deactivate itself", [](GameObject* coin, GameObject*) { coin->SetActive(false); }, 1},
        {"disable its own collider",
         [](GameObject* coin, GameObject*) { coin->GetComponent<Collider2D>()->SetEnabled(false); }, 1},
        {"destroy itself (at the end of the frame)", [](GameObject* coin, GameObject*) { Destroy(coin); }, 2},
        {"deactivate the other", [](GameObject*, GameObject* other) { other->SetActive(false); }, 2},
        {"destroy the other", [](GameObject*, GameObject* other) { Destroy(other); }, 2},
        {"switch off the other's body",
         [](GameObject*, GameObject* other) { other->GetComponent<Rigidbody2D>()->SetSimulated(false); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        GameObject* coin = Place("Coin", {0, 0}, 11);
        Box(coin, {1, 1}, true);
        Recorder* coinHits = Record(coin);
        // The autos span -0.85 to -0.35 and 0.35 to 0.85. Each overlaps the coin, which spans -0.5
        // to 0.5, by 0.15, and they do not touch each other, so both meetings begin in one step.
        for (float x : {-0.6f, 0.6f}) {
            GameObject* a = Place("Auto", {x, 0}, 10);
            Body(a, BodyType::Dynamic, 0);
            Box(a, {0.5f, 0.5f});
        }
        std::size_t seen = 0;  // counted here: the coin may be gone
        // The action needs the object itself, which lastOther gives. A Hit has only a name and a
        // layer, and those are the same for both autos.
        coinHits->onHit = [&](const Hit&) {
            ++seen;
            c.action(coin, coinHits->lastOther);
        };
        runtime().Step();
        EXPECT_EQ(seen, c.coinHits);
        runtime().StepFrames(5);
        // The further frames check that a dropped begin is not delivered late and that a delivered
        // one is not repeated.
        EXPECT_EQ(seen, c.coinHits);
    }
}

TEST_F(PhysicsContacts, AContactSeenByOneSideReachesTheOtherEvenIfTheFirstSwitchesItself) {
    // A pickup: the auto's callback switches its own body off; the pickup must still hear of it.
    GameObject* pickup = Place("PowerUp", {0, 0}, 12);
    Box(pickup, {1, 1}, true);
    Recorder* pickupHits = Record(pickup);
    GameObject* autoObject = Place("Auto", {0.3f, 0}, 10);
    Rigidbody2D* rb = Body(autoObject, BodyType::Dynamic, 0);
    Box(autoObject, {1, 1});
    Recorder* autoHits = Record(autoObject);
    // Both callbacks switch off the same body, so the test holds whichever side is called first:
    // the second call must arrive although the contact's body is already off.
    autoHits->onHit = [&](const Hit&) { rb->SetSimulated(false); };
    pickupHits->onHit = [&](const Hit&) { rb->SetSimulated(false); };
    runtime().Step();
    EXPECT_EQ(autoHits->hits.size(), 1u);
    EXPECT_EQ(pickupHits->hits.size(), 1u);
}

TEST_F(PhysicsContacts, InvalidOutlinesAreLeftOutWithAWarning) {
    LogCapture log;
    struct Case {
        const char* what;
        std::vector<Vector2> points;
        bool valid;
    };
    const Case cases[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
        {"concave outline becomes its hull", {{0, 0}, {2, 0}, {1, 0.5f}, {2, 2}, {0, 2}}, true},
        {"two points", {{0, 0}, {1, 0}}, false},
        {"all on a line", {{0, 0}, {1, 0}, {2, 0}}, false},
        {"nine points",
         {{0, 0}, {1, 0}, {2, 0.1f}, {3, 0.3f}, {4, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        // The capture outlives the cases, so it is emptied here to keep one case's warning out of
        // the next one's count.
        log.Clear();
        GameObject* o = Place("Shape", {0, 0});
        o->AddComponent<PolygonCollider2D>()->points = c.points;
        // Two frames, while exactly one warning is expected: a rejected outline must not be
        // reported again at each step.
        runtime().StepFrames(2);
        EXPECT_EQ(World().FixtureCount(), c.valid ? 1u : 0u);
        EXPECT_EQ(
            log.Count("Polygon collider on 'Shape' is not a convex outline of 3 to 8 points; it is left out"),
            c.valid ? 0u : 1u);
    }
}

TEST_F(PhysicsContacts, AScaledObjectScalesItsShape) {
    GameObject* zone = Place("Zone", {0, 0});
    // Scaled by 4 the box reaches x = 2, and the probe covers 1.5 to 1.7. Unscaled it would end at
    // 0.5 and miss the probe.
    zone->SetLocalScale({4, 1, 1});
    Box(zone, {1, 1}, true);
    Recorder* hits = Record(zone);
    GameObject* probe = Place("Probe", {1.6f, 0});
    Body(probe, BodyType::Dynamic, 0);
    Circle(probe, 0.1f);
    runtime().Step();
    EXPECT_EQ(hits->hits.size(), 1u);  // inside only because the box is 4 wide
    zone->SetLocalScale({1, 1, 1});
    // With the scale back at 1 the box is rebuilt and no longer reaches the probe at 1.6. This
    // step lets the first contact end before the probe is moved to the centre.
    runtime().Step();
    probe->SetPosition({0, 0, 0});
    runtime().Step();
    EXPECT_EQ(hits->hits.size(), 2u);  // the rebuilt shape is new: a new begin
}

}  // namespace
}  // namespace Engine::PhysicsTest
