#pragma once
// 2D physics components. Bodies and shapes live in the engine's physics world; components describe
// them and the world keeps them in step once a frame, before it steps:
//  - a Rigidbody2D makes its object a body (dynamic: moved by the world and written back to the
//    transform; kinematic: follows its transform; static: never moves);
//  - a collider without a Rigidbody2D on its object or an ancestor is a static body that follows
//    its transform when the object is moved by code;
//  - enabling/disabling a collider, or (de)activating its object, adds/removes its shape;
//  - which layers meet is the layer matrix below (the collider's object layer, 0..31).
// Contact-begin callbacks are collected during the step and delivered after it: OnTriggerEnter2D
// when either shape is a trigger, OnCollisionEnter2D otherwise, to every component of both objects
// (and of the rigidbody's object when the collider sits on a child of it). As in the usual engines,
// disabled components of an active object receive them too.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

namespace Engine {

class Collider2D;

namespace detail {
struct BodyRecord;
struct ShapeRecord;
}  // namespace detail

enum class BodyType { Dynamic, Kinematic, Static };
enum class ForceMode2D {
    Force,   // spread over the next step
    Impulse  // changes the velocity at once
};

class Rigidbody2D final : public Component {
public:
    // Scene settings; a change made later is picked up at the next physics step.
    BodyType bodyType = BodyType::Dynamic;
    float mass = 1;  // the body's mass, whatever the size of its shapes
    float gravityScale = 1;
    bool freezeRotation = true;

    float Mass() const { return mass; }
    void SetMass(float m) { mass = m; }
    float GravityScale() const { return gravityScale; }
    void SetGravityScale(float g) { gravityScale = g; }
    BodyType Type() const { return bodyType; }
    void SetBodyType(BodyType type) { bodyType = type; }

    Vector2 Velocity() const;
    void SetVelocity(Vector2 velocity);
    float AngularVelocity() const;  // degrees per second
    void AddForce(Vector2 force, ForceMode2D mode = ForceMode2D::Force);

    // Off: the body neither moves nor touches anything (its contacts end); on again: contacts begin
    // anew.
    bool Simulated() const { return simulated_; }
    void SetSimulated(bool simulated) { simulated_ = simulated; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class PhysicsWorld;
    bool simulated_ = true;
    detail::BodyRecord* record_ = nullptr;  // the world's side; null until Awake and after OnDestroy
    Vector2 velocity_;                      // kept while the world has no body for it yet
    Vector2 pendingForce_;
};

// A convex outline in the collider object's local space, before its scale: a polygon of up to
// kMaxPoints points, or a circle when pointCount is 0.
struct Shape2D {
    static constexpr int kMaxPoints = 8;
    int pointCount = 0;
    Vector2 points[kMaxPoints];
    Vector2 center;  // circles
    float radius = 0;
    friend bool operator==(const Shape2D&, const Shape2D&) = default;
};

class Collider2D : public Component {
public:
    bool isTrigger = false;
    Vector2 offset;

    // The body this shape belongs to: a Rigidbody2D on its object or the nearest ancestor's.
    Rigidbody2D* AttachedRigidbody() const;
    virtual Shape2D LocalShape() const = 0;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class PhysicsWorld;
    detail::ShapeRecord* record_ = nullptr;  // the world's side; null until Awake and after OnDestroy
};

class BoxCollider2D : public Collider2D {
public:
    Vector2 size{1, 1};
    Shape2D LocalShape() const override;
};

class CircleCollider2D : public Collider2D {
public:
    float radius = 0.5f;
    Shape2D LocalShape() const override;
};

// A convex polygon of 3 to 8 points in the object's local space; an invalid outline is left out
// with a warning.
class PolygonCollider2D : public Collider2D {
public:
    std::vector<Vector2> points;
    Shape2D LocalShape() const override;
};

// What a trigger callback learns about the other side.
struct Collider2DContact {
    GameObject* other = nullptr;          // the other collider's object
    Collider2D* collider = nullptr;       // the other collider
    Rigidbody2D* rigidbody = nullptr;     // its body, if any
    Collider2D* otherCollider = nullptr;  // this side's collider
    int Layer() const { return other ? other->Layer() : 0; }
    const std::string& Name() const { return other->Name(); }
};

// What a collision callback learns about the other side.
struct Collision2D {
    GameObject* other = nullptr;          // the other collider's object
    Collider2D* collider = nullptr;       // the other collider
    Rigidbody2D* rigidbody = nullptr;     // its body, if any
    Collider2D* otherCollider = nullptr;  // this side's collider
    Vector2 normal;                       // unit normal pointing from the other side towards this one
    int Layer() const { return other ? other->Layer() : 0; }
    const std::string& Name() const { return other->Name(); }
};

namespace Physics2D {
// (0, -9.81) unless set.
void SetGravity(Vector2 gravity);
Vector2 Gravity();
// Which layers meet: the scene's layer matrix. All pairs meet unless turned off; layers outside
// 0..31 always meet.
void SetLayerCollision(int layerA, int layerB, bool collide);
bool LayersCollide(int layerA, int layerB);
// Makes room in the world for the bodies and shapes of root and everything below it, so that their
// first enable allocates nothing: for copies made ahead of play and woken during it.
void Prepare(const GameObject& root);
}  // namespace Physics2D

}  // namespace Engine
