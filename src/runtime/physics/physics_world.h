#pragma once
// The physics stage of the frame: one Box2D world per runtime, kept in step with the physics
// components. Box2D stays inside the .cpp files of this folder.
#include <chrono>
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

    // For measuring: a separate Box2D world with the same layer matrix and nothing behind it. While
    // it replays this world, each step of this one first brings the copy's bodies, shapes, poses and
    // velocities in line with its own (bodies made and gone, transforms set by code), so stepping
    // the copy does what this world's step did.
    class BareCopy {
    public:
        ~BareCopy();
        void Step(float deltaTime);
        std::size_t BodyCount() const;
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
    std::unique_ptr<BareCopy> MakeBareCopy() const;

    // What measuring asks of the step; all off in play.
    struct Measuring {
        bool timeSteps = false;
        BareCopy* replay = nullptr;
        // Summed while on: the time inside Box2D's step, and the time spent bringing the replay in
        // line (not part of this world's own work), with how many of each were timed.
        std::chrono::steady_clock::duration stepTime{};
        std::chrono::steady_clock::duration replayTime{};
        std::uint64_t stepsTimed = 0;
        std::uint64_t replaysTimed = 0;
    };
    Measuring measuring;

    // Called by the components.
    void BodyAwake(Rigidbody2D& rb);
    void BodyEnabled(Rigidbody2D& rb, bool enabled);
    void BodyDestroyed(Rigidbody2D& rb);
    void ShapeAwake(Collider2D& collider);
    void ShapeEnabled(Collider2D& collider, bool enabled);
    void ShapeDestroyed(Collider2D& collider);
    // Room for this many more bodies and shapes than exist, made now rather than on first enable.
    void Prepare(std::size_t bodies, std::size_t shapes);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Engine
