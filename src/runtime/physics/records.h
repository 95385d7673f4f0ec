#pragma once
// The world's side of a physics component. A record outlives the component's enabled spells (a
// pooled object keeps it) and is freed at the next sync after the component is destroyed, so a
// contact collected in a step never points at freed memory.
#include <box2d/box2d.h>

#include <array>
#include <cstdint>

#include "platform/physics.h"
#include "runtime/physics/collider_settings.h"
#include "runtime/physics/move_guess.h"

namespace Engine::detail {

struct BodyRecord {
    Rigidbody2D* rb = nullptr;  // null once the component is destroyed
    GameObject* object = nullptr;
    b2Body* body = nullptr;
    bool wanted = false;      // the component is enabled on an active object
    unsigned generation = 0;  // bumped on disable: a body made before is replaced
    unsigned builtGeneration = 0;
    // What the body was last given, to notice changes of the public settings.
    BodyType type = BodyType::Dynamic;
    float mass = 0;
    float gravityScale = 0;
    bool fixedRotation = true;
    bool simulated = true;
    bool massDirty = true;
    std::uint64_t transformVersion = 0;  // the object's when body and transform last agreed
    // A kinematic body led by its transform: each step carries it by the object's last move at that
    // move's speed, so it is already where the object goes next and is rarely set in place (which
    // would reinsert it into the broadphase every frame).
    bool following = false;
    b2Vec2 followedFrom = b2Vec2_zero;  // the object's position at the previous sync
    b2Vec2 followedMove = b2Vec2_zero;  // and its move to there
    MoveRange moveX, moveY;             // what its moves say of the next one
    b2Vec2 ledVelocity = b2Vec2_zero;   // what carries it on by that guess
    float ledStep = 0;                  // in a step this long
    std::uint64_t seq = 0;              // creation order, kept by the list of active records
    bool listed = false;                // in that list: wanted, or still holding a Box2D body
};

struct ShapeRecord {
    Collider2D* collider = nullptr;  // null once the component is destroyed
    GameObject* object = nullptr;
    b2Fixture* fixture = nullptr;
    b2Body* staticBody = nullptr;  // own body when no Rigidbody2D carries the shape
    BodyRecord* owner = nullptr;   // the body record carrying the fixture
    bool wanted = false;
    unsigned generation = 0;
    unsigned builtGeneration = 0;
    // The body record carrying the shape (null: a static body of its own), looked up again only
    // when a body came or went or the objects between the shape's and the carrier's changed.
    BodyRecord* carrier = nullptr;
    const GameObject* carrierObject = nullptr;  // its object
    std::uint64_t placedCarriers = 0;           // the world's count of changes to the carrying bodies then
    static constexpr int kChain = 4;
    std::array<const GameObject*, kChain> chain{};  // those objects, nearest first (to the root
    int chainLength = -1;                           // when none carries it); -1: not kept
    // The object's scale and the transform changes between it and the carrier's, read again only
    // once its transform changed.
    std::uint64_t placedVersion = 0;  // the object's transform version then
    Vector3 placedScale;
    std::uint64_t placedRelative = 0;
    // What the fixture was built from, and the collider settings last found to give that outline.
    ColliderSettings settings;
    Shape2D shape;
    Vector3 scale;
    bool plainScale = false;            // no part of it is NaN
    std::uint64_t relativeVersion = 0;  // transform changes between the shape's object and its body's
    std::uint64_t staticVersion = 0;    // the object's, for a static body
    bool trigger = false;
    int layer = 0;
    bool failed = false;     // the outline could not be built from what is cached above
    bool warned = false;     // an invalid outline is reported once
    std::uint64_t seq = 0;   // order of first enable, kept by the list of active records
    bool sequenced = false;  // seq given: the shape has been enabled once
    bool listed = false;     // in that list: wanted, or still holding a fixture or a body
};

}  // namespace Engine::detail
