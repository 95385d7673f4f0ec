// The physics components: what they tell the world, and what they read back from it.
#include <algorithm>

#include "platform/physics.h"
#include "runtime/physics/physics_world.h"
#include "runtime/physics/records.h"

namespace Engine {

namespace {
constexpr float kRadToDeg = 57.2957795f;

PhysicsWorld& WorldOf(const Component& c) {
    return PhysicsWorld::Of(c.gameObject().runtime());
}
}  // namespace

// Rigidbody2D

void Rigidbody2D::Awake() {
    WorldOf(*this).BodyAwake(*this);
}
void Rigidbody2D::OnEnable() {
    WorldOf(*this).BodyEnabled(*this, true);
}
void Rigidbody2D::OnDisable() {
    if (record_) WorldOf(*this).BodyEnabled(*this, false);
}
void Rigidbody2D::OnDestroy() {
    if (record_) WorldOf(*this).BodyDestroyed(*this);
}

Vector2 Rigidbody2D::Velocity() const {
    // A body led by its transform moves at the world's choosing, not its own.
    if (record_ && record_->body && !record_->following) {
        const b2Vec2 v = record_->body->GetLinearVelocity();
        return {v.x, v.y};
    }
    return velocity_;
}

void Rigidbody2D::SetVelocity(Vector2 velocity) {
    velocity_ = velocity;
    if (record_ && record_->body) record_->body->SetLinearVelocity({velocity.x, velocity.y});
}

float Rigidbody2D::AngularVelocity() const {
    return record_ && record_->body ? record_->body->GetAngularVelocity() * kRadToDeg : 0.0f;
}

void Rigidbody2D::AddForce(Vector2 force, ForceMode2D mode) {
    if (mode == ForceMode2D::Force) {
        // Handed to the body just before the next step, which may be frames away (time scale 0).
        pendingForce_ = pendingForce_ + force;
        return;
    }
    if (record_ && record_->body) {
        record_->body->ApplyLinearImpulseToCenter({force.x, force.y}, true);
        velocity_ = Velocity();
    } else if (mass > 0) {
        velocity_ = velocity_ + force * (1.0f / mass);
    }
}

// Collider2D

Rigidbody2D* Collider2D::AttachedRigidbody() const {
    for (const GameObject* o = &gameObject(); o; o = o->Parent())
        if (auto* rb = o->GetComponent<Rigidbody2D>()) return rb;
    return nullptr;
}

void Collider2D::Awake() {
    WorldOf(*this).ShapeAwake(*this);
}
void Collider2D::OnEnable() {
    WorldOf(*this).ShapeEnabled(*this, true);
}
void Collider2D::OnDisable() {
    if (record_) WorldOf(*this).ShapeEnabled(*this, false);
}
void Collider2D::OnDestroy() {
    if (record_) WorldOf(*this).ShapeDestroyed(*this);
}

Shape2D BoxCollider2D::LocalShape() const {
    const float hx = size.x * 0.5f, hy = size.y * 0.5f;
    Shape2D s;
    s.pointCount = 4;
    s.points[0] = {offset.x - hx, offset.y - hy};
    s.points[1] = {offset.x + hx, offset.y - hy};
    s.points[2] = {offset.x + hx, offset.y + hy};
    s.points[3] = {offset.x - hx, offset.y + hy};
    return s;
}

Shape2D CircleCollider2D::LocalShape() const {
    Shape2D s;
    s.center = offset;
    s.radius = radius;
    return s;
}

Shape2D PolygonCollider2D::LocalShape() const {
    Shape2D s;
    // More points than a shape holds make an invalid outline (count kept past the limit).
    s.pointCount = static_cast<int>(std::min<std::size_t>(points.size(), Shape2D::kMaxPoints + 1));
    for (int i = 0; i < std::min(s.pointCount, Shape2D::kMaxPoints); ++i) s.points[i] = points[i] + offset;
    return s;
}

}  // namespace Engine
