#pragma once
// The physics stage of the frame: one Box2D world per runtime, kept in step with the physics
// components. Box2D stays inside the .cpp files of this folder.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/math.h"
#include "platform/physics.h"
#include "runtime/runtime.h"

namespace Engine {

class PhysicsWorld final : public FrameSystem {
public:
    explicit PhysicsWorld(Runtime& runtime);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The runtime's world, made on first use.
    static PhysicsWorld& Of(Runtime& runtime) { return runtime.OwnedSystem<PhysicsWorld>(); }

    // (1) bring bodies and shapes in line with their components, kinematic bodies to their
    // transforms; (2) step by dt unless it is 0; (3) deliver the contacts that began;
    // (4) write dynamic bodies back to their transforms.
    void OnPhysics(float deltaTime) override;
    void OnSceneUnloaded() override;

    void SetGravity(Vector2 gravity);
    Vector2 Gravity() const;
    void SetLayerCollision(int layerA, int layerB, bool collide);
    bool LayersCollide(int layerA, int layerB) const;

    // Counts of what exists in the Box2D world (static colliders have a body each).
    std::size_t BodyCount() const;
    std::size_t FixtureCount() const;

    // For measuring: a separate Box2D world holding copies of this world's bodies and shapes as
    // they are now, with the same layer matrix and nothing behind them, stepped on its own.
    class BareCopy {
    public:
        ~BareCopy();
        void Step(float deltaTime);
        std::size_t BodyCount() const;
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
    std::unique_ptr<BareCopy> MakeBareCopy() const;

    // Called by the components.
    void BodyAwake(Rigidbody2D& rb);
    void BodyEnabled(Rigidbody2D& rb, bool enabled);
    void BodyDestroyed(Rigidbody2D& rb);
    void ShapeEnabled(Collider2D& collider, bool enabled);
    void ShapeDestroyed(Collider2D& collider);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Engine
