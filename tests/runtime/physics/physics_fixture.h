/*
 * Builds small physics scenes in a live runtime and notes the contacts they cause. A test places
 * an object, then hangs a body, shapes and a recorder on it through helpers that return the new
 * component, so the test can go on adjusting it before it steps frames. Contacts come back as
 * callbacks on the recorder, which turns both kinds into one comparable value.
 */
#pragma once
// A live runtime with helpers to place bodies and shapes, and a component that records contacts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/physics.h"
#include "runtime/physics/physics_world.h"
#include "support/engine_fixture.h"

namespace Engine::PhysicsTest {

struct Hit {
    bool trigger = false;
    std::string name;  // the other object's
    int layer = 0;
    Vector2 normal;
    friend bool operator==(const Hit&, const Hit&) = default;
};

// Records every contact callback its object receives; onHit runs after recording.
class Recorder : public Component {
public:
    std::vector<Hit> hits;
    // Not owned and not cleared here, so use it only while the other object is alive.
    GameObject* lastOther = nullptr;
    std::function<void(const Hit&)> onHit;

    void OnTriggerEnter2D(const Collider2DContact& c) override {
        lastOther = c.other;
        // A trigger hit gets an empty normal, so whole hits of both kinds can be compared with ==.
        Record({true, c.Name(), c.Layer(), {}});
    }
    void OnCollisionEnter2D(const Collision2D& c) override {
        lastOther = c.other;
        Record({false, c.Name(), c.Layer(), c.normal});
    }

private:
    void Record(const Hit& hit) {
        hits.push_back(hit);
        // The callback gets the caller's value, not the stored element, so it may clear or grow
        // hits without losing its argument.
        if (onHit) onHit(hit);
    }
};

class PhysicsTestBase : public TestSupport::EngineTest {
protected:
    PhysicsWorld& World() { return PhysicsWorld::Of(runtime()); }

    static GameObject* Place(const std::string& name, Vector2 at, int layer = 0,
                             GameObject* parent = nullptr) {
        GameObject* o = CreateObject(name, parent);
        o->SetPosition({at.x, at.y, 0});
        o->SetLayer(layer);
        return o;
    }
    static Rigidbody2D* Body(GameObject* o, BodyType type = BodyType::Dynamic, float gravityScale = 1) {
        auto* rb = o->AddComponent<Rigidbody2D>();
        rb->bodyType = type;
        rb->gravityScale = gravityScale;
        return rb;
    }
    static BoxCollider2D* Box(GameObject* o, Vector2 size, bool trigger = false) {
        auto* c = o->AddComponent<BoxCollider2D>();
        c->size = size;
        c->isTrigger = trigger;
        return c;
    }
    static CircleCollider2D* Circle(GameObject* o, float radius, bool trigger = false) {
        auto* c = o->AddComponent<CircleCollider2D>();
        c->radius = radius;
        c->isTrigger = trigger;
        return c;
    }
    static Recorder* Record(GameObject* o) { return o->AddComponent<Recorder>(); }
};

}  // namespace Engine::PhysicsTest
