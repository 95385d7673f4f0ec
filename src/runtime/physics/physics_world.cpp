// The Box2D world behind the physics components, and the frame's physics stage.
#include "runtime/physics/physics_world.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "platform/log.h"
#include "runtime/physics/broad_phase_room.h"
#include "runtime/physics/move_guess.h"
#include "runtime/physics/records.h"
#include "runtime/physics/same_bits.h"
#include "runtime/physics/shape_geometry.h"

namespace Engine {

using detail::BodyRecord;
using detail::ShapeRecord;

namespace {

constexpr float kDegToRad = 0.0174532925f;
constexpr float kRadToDeg = 57.2957795f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// No move seen yet: unlike any, so the first one is learnt from.
const b2Vec2 kNoMove{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};

b2BodyType ToBox2D(BodyType type) {
    switch (type) {
        case BodyType::Dynamic:
            return b2_dynamicBody;
        case BodyType::Kinematic:
            return b2_kinematicBody;
        case BodyType::Static:
            break;
    }
    return b2_staticBody;
}

ShapeRecord* RecordOf(b2Fixture* f) {
    // Box2D keeps a fixture's user data as an integer.
    return reinterpret_cast<ShapeRecord*>(f->GetUserData().pointer);  // NOLINT(performance-no-int-to-ptr)
}

bool ValidLayer(int layer) {
    return layer >= 0 && layer < 32;
}

// A contact that began during the step, delivered after it.
struct BeganContact {
    ShapeRecord* a;
    ShapeRecord* b;
    b2Vec2 normal;  // from a towards b (collisions only)
    bool trigger;
};

}  // namespace

struct PhysicsWorld::Impl final : b2ContactListener, b2ContactFilter {
    explicit Impl(Runtime& rt) : runtime(rt), world(b2Vec2(0.0f, -9.81f)) {
        world.SetAllowSleeping(false);  // a sleeping body would miss static triggers moved onto it
        world.SetContactListener(this);
        world.SetContactFilter(this);
        masks.fill(0xFFFFFFFFu);
    }

    // b2ContactFilter: the layer matrix decides, on the layers the shapes were last synced with.
    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
        const ShapeRecord* a = RecordOf(fa);
        const ShapeRecord* b = RecordOf(fb);
        return Collide(a->layer, b->layer);
    }

    // b2ContactListener: only collect; components run after the step, when the world is unlocked.
    void BeginContact(b2Contact* contact) override {
        b2Fixture* fa = contact->GetFixtureA();
        b2Fixture* fb = contact->GetFixtureB();
        BeganContact began{RecordOf(fa), RecordOf(fb), b2Vec2_zero, fa->IsSensor() || fb->IsSensor()};
        if (!began.trigger) {
            b2WorldManifold manifold;
            contact->GetWorldManifold(&manifold);
            began.normal = manifold.normal;
        }
        began_.push_back(began);
    }

    bool Collide(int a, int b) const {
        if (!ValidLayer(a) || !ValidLayer(b)) return true;
        return (masks[static_cast<std::size_t>(a)] >> b) & 1u;
    }

    BodyRecord* BodyFor(const GameObject& object) const {
        for (const GameObject* o = &object; o; o = o->Parent())
            if (auto it = CarrierOf(o); it != bodiesByObject.end() && it->first == o) return it->second;
        return nullptr;
    }
    using Carrier = std::pair<const GameObject*, BodyRecord*>;
    std::vector<Carrier>::const_iterator CarrierOf(const GameObject* o) const {
        return std::lower_bound(bodiesByObject.begin(), bodiesByObject.end(), o,
                                [](const Carrier& c, const GameObject* key) { return c.first < key; });
    }
    template <class Record>
    static std::unique_ptr<Record> Spare(std::vector<std::unique_ptr<Record>>& spares) {
        if (spares.empty()) return std::make_unique<Record>();
        std::unique_ptr<Record> r = std::move(spares.back());
        spares.pop_back();
        return r;
    }

    void Sync(float deltaTime);
    template <class Record>
    static void List(std::vector<Record*>& active, Record& r);
    void Unlist();
    void SyncBody(BodyRecord& r, float deltaTime);
    void MakeBody(BodyRecord& r, float deltaTime);
    void Retune(BodyRecord& r);
    // The body's mass is to be worked out again from its shapes, at the end of this sync.
    void MassChanged(BodyRecord& r) {
        r.massDirty = true;
        massesChanged = true;
    }
    static void SetInPlace(BodyRecord& r);
    void Follow(BodyRecord& r, float deltaTime);
    static void Guess(BodyRecord& r, float deltaTime);
    bool SameCarrier(const ShapeRecord& s) const;
    void Place(ShapeRecord& s, std::uint64_t version) const;
    void SyncShape(ShapeRecord& s);
    bool Kept(ShapeRecord& s, std::uint64_t version) const;
    bool Reshape(ShapeRecord& s, std::uint64_t version);
    static void MoveStaticBody(ShapeRecord& s, std::uint64_t version);
    void DestroyBody(BodyRecord& r);
    void DestroyFixture(ShapeRecord& s);
    bool BuildFixture(ShapeRecord& s, BodyRecord* owner);
    void ApplyMass(BodyRecord& r);
    void MakeBroadPhaseRoom();
    void Dispatch();
    void Deliver(ShapeRecord& self, ShapeRecord& other, b2Vec2 normalTowardsSelf, bool trigger);
    void WriteBack();
    void Collect();

    Runtime& runtime;
    b2World world;
    std::array<std::uint32_t, 32> masks{};
    bool refilterAll = false;
    std::vector<std::unique_ptr<BodyRecord>> bodies;
    std::vector<std::unique_ptr<ShapeRecord>> shapes;
    // The records a sync has to look at, in creation order (which Box2D's contact order follows):
    // the wanted ones and those whose Box2D parts are still to go. A pooled copy at rest is in
    // neither, so it costs a frame nothing.
    std::vector<BodyRecord*> activeBodies;
    std::vector<ShapeRecord*> activeShapes;
    std::uint64_t nextSeq = 0;
    // The body carrying each object's shapes, sorted by object: its storage is reserved with the
    // records, where a node-based map would allocate on every first wake.
    std::vector<Carrier> bodiesByObject;
    std::uint64_t carriersVersion = 0;  // bumped on every change to bodiesByObject
    detail::MoveRange ledX, ledY;       // the moves of the body last led by its transform
    // Records made ahead (Prepare), handed to the first components that need one.
    std::vector<std::unique_ptr<BodyRecord>> spareBodies;
    std::vector<std::unique_ptr<ShapeRecord>> spareShapes;
    std::vector<BeganContact> began_;
    struct Writing {
        int depth;
        std::size_t order;  // keeps the sort stable without stable_sort's scratch buffer
        BodyRecord* record;
    };
    std::vector<Writing> writing;  // reused by WriteBack
    bool garbage = false;          // some record lost its component
    bool massesChanged = false;    // some record's mass is dirty
    bool unwanted = false;         // some record was switched off or lost its component
    bool roomWanted = false;       // records were made ahead: the broad-phase is to match them
};

// Sync

void PhysicsWorld::Impl::Sync(float deltaTime) {
    if (std::exchange(roomWanted, false)) MakeBroadPhaseRoom();
    for (BodyRecord* r : activeBodies) SyncBody(*r, deltaTime);
    const bool refilter = std::exchange(refilterAll, false);
    for (ShapeRecord* s : activeShapes) {
        SyncShape(*s);
        if (refilter && s->fixture) s->fixture->Refilter();
    }
    if (std::exchange(massesChanged, false))
        for (BodyRecord* r : activeBodies)
            if (r->body && r->massDirty) ApplyMass(*r);
    // Only a record switched off since can have let go of everything by now.
    if (std::exchange(unwanted, false)) Unlist();
    Collect();
}

// Room in the broad-phase for every shape the records could hold at once. Done at the first sync
// after they were made ahead, while no shape is in Box2D yet (it can only be done then).
void PhysicsWorld::Impl::MakeBroadPhaseRoom() {
    detail::MakeRoom(world, static_cast<int>(shapes.size() + spareShapes.size()));
}

template <class Record>
void PhysicsWorld::Impl::List(std::vector<Record*>& active, Record& r) {
    if (r.listed) return;
    r.listed = true;
    const auto at = std::upper_bound(active.begin(), active.end(), r.seq,
                                     [](std::uint64_t seq, const Record* other) { return seq < other->seq; });
    active.insert(at, &r);
}

// Drops the records that are neither wanted nor hold anything in Box2D any more.
void PhysicsWorld::Impl::Unlist() {
    std::erase_if(activeBodies, [](BodyRecord* r) {
        if ((r->rb && r->wanted) || r->body) return false;
        r->listed = false;
        return true;
    });
    std::erase_if(activeShapes, [](ShapeRecord* s) {
        if ((s->collider && s->wanted) || s->fixture || s->staticBody) return false;
        s->listed = false;
        return true;
    });
}

// Inlined into the sync's loop, as is Follow, so the common case costs its compares alone; making,
// retuning and setting a body in place are apart.
[[gnu::always_inline]] inline void PhysicsWorld::Impl::SyncBody(BodyRecord& r, float deltaTime) {
    if (r.body && (!r.rb || !r.wanted || r.builtGeneration != r.generation)) DestroyBody(r);
    if (!r.rb || !r.wanted) return;
    Rigidbody2D& rb = *r.rb;
    if (!r.body) {
        MakeBody(r, deltaTime);
    } else {
        b2Body& b = *r.body;
        if (r.type != rb.bodyType || r.gravityScale != rb.gravityScale ||
            r.fixedRotation != rb.freezeRotation || r.mass != rb.mass)
            Retune(r);
        if (r.type == BodyType::Kinematic && rb.velocity_ == Vector2{}) {
            Follow(r, deltaTime);
        } else {
            // Moving by a velocity of its own (or no longer kinematic): it stops following.
            if (std::exchange(r.following, false)) b.SetLinearVelocity({rb.velocity_.x, rb.velocity_.y});
            // A transform set by code since the last write-back moves the body there.
            if (r.object->TransformVersion() != r.transformVersion) SetInPlace(r);
        }
        if (r.simulated != rb.Simulated()) {
            b.SetEnabled(rb.Simulated());
            r.simulated = rb.Simulated();
        }
    }
    if (rb.pendingForce_.x != 0 || rb.pendingForce_.y != 0) {
        if (r.body->IsEnabled() && r.body->GetType() == b2_dynamicBody)
            r.body->ApplyForceToCenter({rb.pendingForce_.x, rb.pendingForce_.y}, true);
        rb.pendingForce_ = {};
    }
}

void PhysicsWorld::Impl::MakeBody(BodyRecord& r, float deltaTime) {
    const Rigidbody2D& rb = *r.rb;
    const GameObject& o = *r.object;
    b2BodyDef def;
    def.type = ToBox2D(rb.bodyType);
    const Vector3 p = o.Position();
    def.position.Set(p.x, p.y);
    def.angle = o.RotationZ() * kDegToRad;
    def.linearVelocity.Set(rb.velocity_.x, rb.velocity_.y);
    // A body led by its transform starts off as the last one led moved: mostly the whole road
    // scrolls at one speed.
    const bool follows = rb.bodyType == BodyType::Kinematic && rb.velocity_ == Vector2{};
    if (follows) {
        r.moveX = ledX;
        r.moveY = ledY;
        Guess(r, deltaTime);
        def.linearVelocity = r.ledVelocity;
    }
    def.gravityScale = rb.gravityScale;
    def.fixedRotation = rb.freezeRotation;
    def.enabled = rb.Simulated();
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&r);
    r.body = world.CreateBody(&def);
    r.builtGeneration = r.generation;
    r.type = rb.bodyType;
    r.gravityScale = rb.gravityScale;
    r.fixedRotation = rb.freezeRotation;
    r.simulated = rb.Simulated();
    r.mass = rb.mass;
    MassChanged(r);
    r.transformVersion = o.TransformVersion();
    r.following = follows;
    r.followedFrom = def.position;
    r.followedMove = kNoMove;
}

// Hands the body the public settings that changed since.
void PhysicsWorld::Impl::Retune(BodyRecord& r) {
    const Rigidbody2D& rb = *r.rb;
    b2Body& b = *r.body;
    if (r.type != rb.bodyType) {
        b.SetType(ToBox2D(rb.bodyType));
        r.type = rb.bodyType;
        MassChanged(r);
    }
    if (r.gravityScale != rb.gravityScale) {
        b.SetGravityScale(rb.gravityScale);
        r.gravityScale = rb.gravityScale;
    }
    if (r.fixedRotation != rb.freezeRotation) {
        b.SetFixedRotation(rb.freezeRotation);
        r.fixedRotation = rb.freezeRotation;
        MassChanged(r);
    }
    if (r.mass != rb.mass) {
        r.mass = rb.mass;
        MassChanged(r);
    }
}

// Sets the body where code put its object.
void PhysicsWorld::Impl::SetInPlace(BodyRecord& r) {
    const GameObject& o = *r.object;
    const Vector3 p = o.Position();
    r.body->SetTransform({p.x, p.y}, o.RotationZ() * kDegToRad);
    r.transformVersion = o.TransformVersion();
}

// Where the body should be at this step is where its object is now; the step then carries it on
// by the object's last move, at that move's speed. Contacts are still found with the body exactly
// at its object's position: one the guess missed is set there, as before.
[[gnu::always_inline]] inline void PhysicsWorld::Impl::Follow(BodyRecord& r, float deltaTime) {
    b2Body& b = *r.body;
    const Vector3 p = r.object->Position();
    const b2Vec2 at{p.x, p.y};
    const float angle = r.object->RotationZ() * kDegToRad;
    if (!r.following) {
        r.following = true;
        r.followedFrom = b.GetPosition();
        r.followedMove = kNoMove;
    }
    if (b.GetPosition() != at || b.GetAngle() != angle) b.SetTransform(at, angle);
    r.transformVersion = r.object->TransformVersion();
    const b2Vec2 from = r.followedFrom;
    const b2Vec2 last = r.followedMove;
    r.followedFrom = at;
    r.followedMove = at - from;
    const bool newX = !detail::MoveRange::Repeats(last.x, from.x, at.x) && r.moveX.See(from.x, at.x);
    const bool newY = !detail::MoveRange::Repeats(last.y, from.y, at.y) && r.moveY.See(from.y, at.y);
    if (newX) ledX.Merge(r.moveX);
    if (newY) ledY.Merge(r.moveY);
    if (newX || newY || deltaTime != r.ledStep) Guess(r, deltaTime);
    // Mostly as it was (bit for bit, zero's sign too): the world lets no body sleep, so setting
    // the same again would do nothing.
    if (!detail::SameBits(b.GetLinearVelocity(), r.ledVelocity)) b.SetLinearVelocity(r.ledVelocity);
    if (!detail::SameBits(b.GetAngularVelocity(), 0.0f)) b.SetAngularVelocity(0);
}

// The velocity that carries the body on by the guessed move in a step of `deltaTime`.
void PhysicsWorld::Impl::Guess(BodyRecord& r, float deltaTime) {
    r.ledStep = deltaTime;
    r.ledVelocity =
        deltaTime > 0 ? b2Vec2{r.moveX.Guess() / deltaTime, r.moveY.Guess() / deltaTime} : b2Vec2_zero;
}

void PhysicsWorld::Impl::ApplyMass(BodyRecord& r) {
    r.massDirty = false;
    if (r.body->GetType() != b2_dynamicBody) return;
    r.body->ResetMassData();
    b2MassData data;
    r.body->GetMassData(&data);
    const float wanted = std::max(r.mass, 1e-4f);
    // The shapes give the distribution, the setting the total: scale the density to match.
    if (data.mass > 0) data.I *= wanted / data.mass;
    data.mass = wanted;
    r.body->SetMassData(&data);
}

// The carrier is the first object up from the shape's that has one: while the carriers and the
// objects in between stay, so does it.
inline bool PhysicsWorld::Impl::SameCarrier(const ShapeRecord& s) const {
    if (s.placedCarriers != carriersVersion || s.chainLength < 0) return false;
    const GameObject* end = s.carrierObject;
    if (end == s.object) return true;
    const GameObject* at = s.object->Parent();
    for (int i = 0; i < s.chainLength; ++i, at = at->Parent())
        if (at != s.chain[static_cast<std::size_t>(i)]) return false;
    return at == end;
}

inline void PhysicsWorld::Impl::Place(ShapeRecord& s, std::uint64_t version) const {
    const GameObject& o = *s.object;
    const bool sameCarrier = SameCarrier(s);
    if (!sameCarrier) {
        s.carrier = BodyFor(o);
        s.carrierObject = s.carrier ? s.carrier->object : nullptr;
        s.placedCarriers = carriersVersion;
        const GameObject* end = s.carrierObject;
        int length = 0;
        for (const GameObject* at = end == &o ? end : o.Parent(); at != end; at = at->Parent()) {
            if (length == ShapeRecord::kChain) {
                length = -1;  // too deep to keep: looked up at every sync
                break;
            }
            s.chain[static_cast<std::size_t>(length++)] = at;
        }
        s.chainLength = length;
    }
    if (sameCarrier && version == s.placedVersion) return;
    // Scale and relative version change only with a transform change of the object or an ancestor.
    s.placedScale = o.LossyScale();
    const bool ownObject = !s.carrier || s.carrier->object == &o;
    s.placedRelative = ownObject ? 0 : version - s.carrier->object->TransformVersion();
    s.placedVersion = version;
}

// Inlined into the sync's loop: the common case is a few compares.
inline void PhysicsWorld::Impl::SyncShape(ShapeRecord& s) {
    if (!s.collider || !s.wanted) {
        DestroyFixture(s);
        return;
    }
    const GameObject& o = *s.object;
    const std::uint64_t version = o.TransformVersion();
    if (!Kept(s, version) && !Reshape(s, version)) return;
    if (!s.owner && version != s.staticVersion) MoveStaticBody(s, version);
    if (s.layer != o.Layer()) {
        s.layer = o.Layer();
        s.fixture->Refilter();
    }
}

void PhysicsWorld::Impl::MoveStaticBody(ShapeRecord& s, std::uint64_t version) {
    const GameObject& o = *s.object;
    const Vector3 p = o.Position();
    s.staticBody->SetTransform({p.x, p.y}, o.RotationZ() * kDegToRad);
    s.staticVersion = version;
}

// Whether the built fixture still stands as it is, as nearly every one does at every sync: on the
// same body, from the same settings, at the same scale. Otherwise Reshape looks at everything.
inline bool PhysicsWorld::Impl::Kept(ShapeRecord& s, std::uint64_t version) const {
    // A fixture stands only on its carrier's body: Reshape takes it down when the carrier changes.
    if (!s.fixture || s.builtGeneration != s.generation || !SameCarrier(s)) return false;
    const Collider2D& c = *s.collider;
    if (s.trigger != c.isTrigger || !s.settings.Same(c)) return false;
    if (version == s.placedVersion) return true;
    const GameObject& o = *s.object;
    const Vector3 scale = o.LossyScale();
    const bool ownObject = !s.carrierObject || s.carrierObject == &o;
    const std::uint64_t relative = ownObject ? 0 : version - s.carrierObject->TransformVersion();
    // The scale built with, bit for bit and a number: equal (Reshape compares anything else).
    if (!detail::SameBits(scale, s.scale) || !s.plainScale || relative != s.relativeVersion) return false;
    s.placedScale = scale;
    s.placedRelative = relative;
    s.placedVersion = version;
    return true;
}

// Builds the fixture again if anything it was built from changed; says whether there is one.
[[gnu::noinline]] bool PhysicsWorld::Impl::Reshape(ShapeRecord& s, std::uint64_t version) {
    Collider2D& c = *s.collider;
    GameObject& o = *s.object;
    Place(s, version);
    BodyRecord* owner = s.carrier;
    if (owner && !owner->body) {
        // The carrying body is switched off or not made yet: no shape until it is.
        DestroyFixture(s);
        return false;
    }
    bool sameOutline = s.settings.Same(c);
    if (!sameOutline) {
        sameOutline = SameOutline(s.shape, c.LocalShape());
        s.settings.Keep(c);
    }
    const bool changed = s.builtGeneration != s.generation || s.owner != owner || !sameOutline ||
                         !(s.scale == s.placedScale) || s.relativeVersion != s.placedRelative ||
                         s.trigger != c.isTrigger;
    // An outline that could not be built is tried again only once something about it changes.
    if (changed || (!s.fixture && !s.failed)) {
        DestroyFixture(s);
        if (!sameOutline) s.shape = c.LocalShape();
        s.scale = s.placedScale;
        s.plainScale = !std::isnan(s.scale.x) && !std::isnan(s.scale.y) && !std::isnan(s.scale.z);
        s.relativeVersion = s.placedRelative;
        s.trigger = c.isTrigger;
        s.layer = o.Layer();
        s.builtGeneration = s.generation;
        s.failed = !BuildFixture(s, owner);
    }
    return s.fixture != nullptr;
}

bool PhysicsWorld::Impl::BuildFixture(ShapeRecord& s, BodyRecord* owner) {
    GameObject& o = *s.object;
    b2Body* body = nullptr;
    GameObject* bodyObject = nullptr;
    if (owner) {
        body = owner->body;
        bodyObject = owner->object;
    } else {
        b2BodyDef def;
        def.type = b2_staticBody;
        const Vector3 p = o.Position();
        def.position.Set(p.x, p.y);
        def.angle = o.RotationZ() * kDegToRad;
        s.staticBody = world.CreateBody(&def);
        s.staticVersion = o.TransformVersion();
        body = s.staticBody;
        bodyObject = &o;
    }
    // The outline in the body's frame: through the shape object's world transform, then back by
    // the body object's position and rotation (a body has no scale).
    const Vector3 origin3 = bodyObject->Position();
    const Vector2 origin{origin3.x, origin3.y};
    const float angle = -bodyObject->RotationZ();
    auto toBody = [&](Vector2 local) { return RotateDegrees(o.TransformPoint(local) - origin, angle); };

    b2PolygonShape polygon;
    b2CircleShape circle;
    b2FixtureDef def;
    const Shape2D& shape = s.shape;
    if (shape.pointCount == 0) {
        const Vector3 sc = s.scale;
        const float r = shape.radius * std::max(std::fabs(sc.x), std::fabs(sc.y));
        if (!(r > 0)) {
            if (!std::exchange(s.warned, true))
                Debug::LogWarning("Circle collider on '" + o.Name() + "' has no radius; it is left out");
            if (s.staticBody) world.DestroyBody(std::exchange(s.staticBody, nullptr));
            return false;
        }
        const Vector2 c = toBody(shape.center);
        circle.m_p.Set(c.x, c.y);
        circle.m_radius = r;
        def.shape = &circle;
    } else {
        std::array<Vector2, Shape2D::kMaxPoints> hull{};
        int count = 0;
        if (shape.pointCount <= Shape2D::kMaxPoints) {
            std::array<Vector2, Shape2D::kMaxPoints> points{};
            for (int i = 0; i < shape.pointCount; ++i) points[i] = toBody(shape.points[i]);
            count = ConvexHull(points.data(), shape.pointCount, hull.data());
        }
        if (count < 3) {
            if (!std::exchange(s.warned, true))
                Debug::LogWarning("Polygon collider on '" + o.Name() +
                                  "' is not a convex outline of 3 to 8 points; it is left out");
            if (s.staticBody) world.DestroyBody(std::exchange(s.staticBody, nullptr));
            return false;
        }
        b2Vec2 vertices[Shape2D::kMaxPoints];
        for (int i = 0; i < count; ++i) vertices[i].Set(hull[i].x, hull[i].y);
        polygon.Set(vertices, count);
        def.shape = &polygon;
    }
    def.density = 1;
    def.friction = 0.4f;
    def.restitution = 0;
    def.isSensor = s.trigger;
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&s);
    s.fixture = body->CreateFixture(&def);
    s.owner = owner;
    if (owner) MassChanged(*owner);
    return true;
}

void PhysicsWorld::Impl::DestroyFixture(ShapeRecord& s) {
    if (s.fixture) {
        if (s.owner) {
            s.owner->body->DestroyFixture(s.fixture);
            MassChanged(*s.owner);
        }
        // A static shape's fixture goes with its own body below.
        s.fixture = nullptr;
    }
    if (s.staticBody) world.DestroyBody(std::exchange(s.staticBody, nullptr));
    s.owner = nullptr;
}

void PhysicsWorld::Impl::DestroyBody(BodyRecord& r) {
    for (auto& s : shapes)
        if (s->owner == &r) DestroyFixture(*s);
    world.DestroyBody(r.body);
    r.body = nullptr;
}

// Frees the records whose components are gone (their Box2D parts went in the sync before).
void PhysicsWorld::Impl::Collect() {
    if (!std::exchange(garbage, false)) return;
    std::erase_if(shapes, [](const std::unique_ptr<ShapeRecord>& s) { return !s->collider; });
    std::erase_if(bodies, [](const std::unique_ptr<BodyRecord>& r) { return !r->rb; });
}

// Contacts

void PhysicsWorld::Impl::Dispatch() {
    // Walked by index: nothing adds to the list now, but callbacks may change everything else.
    for (std::size_t i = 0; i < began_.size(); ++i) {
        const BeganContact c = began_[i];
        // Either side switched off since the step (by an earlier callback): the contact is void.
        auto live = [](const ShapeRecord& s) {
            if (!s.collider || !s.wanted || s.builtGeneration != s.generation) return false;
            if (!s.collider->IsActiveAndEnabled() || s.object->IsDestroyed()) return false;
            const Rigidbody2D* rb = s.owner ? s.owner->rb : nullptr;
            return !s.owner || (rb && rb->Simulated() && s.owner->wanted);
        };
        if (!live(*c.a) || !live(*c.b)) continue;
        Deliver(*c.a, *c.b, -c.normal, c.trigger);
        Deliver(*c.b, *c.a, c.normal, c.trigger);
    }
    began_.clear();
}

void PhysicsWorld::Impl::Deliver(ShapeRecord& self, ShapeRecord& other, b2Vec2 normal, bool trigger) {
    if (!self.collider || !other.collider) return;
    Collider2DContact triggerInfo;
    Collision2D collisionInfo;
    Rigidbody2D* otherBody = other.owner ? other.owner->rb : nullptr;
    if (trigger)
        triggerInfo = {other.object, other.collider, otherBody, self.collider};
    else
        collisionInfo = {other.object, other.collider, otherBody, self.collider, {normal.x, normal.y}};
    GameObject* targets[2] = {self.object, self.owner ? self.owner->object : nullptr};
    if (targets[1] == targets[0]) targets[1] = nullptr;
    for (GameObject* target : targets) {
        if (!target) continue;
        // By index and re-checked each time: a callback may add components or deactivate the object.
        for (std::size_t k = 0; k < target->Components().size(); ++k) {
            if (!target->ActiveInHierarchy() || target->IsDestroyed()) break;
            Component* component = target->Components()[k].get();
            if (trigger)
                component->OnTriggerEnter2D(triggerInfo);
            else
                component->OnCollisionEnter2D(collisionInfo);
        }
    }
}

void PhysicsWorld::Impl::WriteBack() {
    writing.clear();
    for (BodyRecord* rp : activeBodies) {
        BodyRecord& r = *rp;
        if (r.following) continue;  // its transform leads it (most bodies: looked at first)
        if (!r.rb || !r.body || !r.body->IsEnabled()) continue;
        const b2Body& b = *r.body;
        if (b.GetType() == b2_staticBody) continue;
        if (b.GetType() == b2_kinematicBody && b.GetLinearVelocity() == b2Vec2_zero &&
            b.GetAngularVelocity() == 0)
            continue;  // a kinematic body at rest is where its transform put it
        // Moved by a callback after the step: the transform wins, the body follows at the next sync.
        if (r.object->TransformVersion() != r.transformVersion) continue;
        int depth = 0;
        for (const GameObject* o = r.object->Parent(); o; o = o->Parent()) ++depth;
        writing.push_back({depth, writing.size(), &r});
    }
    // Parents first: a body on a child of another body is placed after its parent has moved, so
    // the version it keeps already counts the parent's move. (Mostly the auto alone moves.)
    if (writing.size() > 1)
        std::sort(writing.begin(), writing.end(), [](const Writing& a, const Writing& b) {
            return a.depth != b.depth ? a.depth < b.depth : a.order < b.order;
        });
    for (const Writing& w : writing) {
        BodyRecord& r = *w.record;
        GameObject& o = *r.object;
        const b2Vec2 p = r.body->GetPosition();
        o.SetPosition({p.x, p.y, o.Position().z});
        if (!r.fixedRotation) o.SetRotationZ(r.body->GetAngle() * kRadToDeg);
        r.transformVersion = o.TransformVersion();
    }
}

struct PhysicsWorld::BareCopy::Impl final : b2ContactFilter, b2ContactListener {
    Impl() : world(b2Vec2(0.0f, -9.81f)) {
        world.SetAllowSleeping(false);
        world.SetContactFilter(this);
        world.SetContactListener(this);
    }
    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
        const auto a = static_cast<int>(fa->GetUserData().pointer),
                   b = static_cast<int>(fb->GetUserData().pointer);
        if (!ValidLayer(a) || !ValidLayer(b)) return true;
        return (masks[static_cast<std::size_t>(a)] >> b) & 1u;
    }
    // The game's world collects the contacts that begin; so does the copy.
    void BeginContact(b2Contact*) override { ++began; }

    b2Body* CopyBody(const b2Body& from);
    // Makes the copy hold what `game` holds, as it is just before its step.
    void Follow(const b2World& game);

    // A body of the game's world and its copy here; the first fixture and the count tell a body
    // whose shapes changed (it is copied anew).
    struct Mirror {
        b2Body* copy = nullptr;
        const b2Fixture* firstFixture = nullptr;
        int fixtures = 0;
        b2BodyType type = b2_staticBody;
        std::uint64_t seen = 0;
    };
    b2World world;
    std::array<std::uint32_t, 32> masks{};
    std::size_t began = 0;
    std::unordered_map<const b2Body*, Mirror> mirrors;
    std::uint64_t round = 0;
};

b2Body* PhysicsWorld::BareCopy::Impl::CopyBody(const b2Body& from) {
    b2BodyDef def;
    def.type = from.GetType();
    def.position = from.GetPosition();
    def.angle = from.GetAngle();
    def.linearVelocity = from.GetLinearVelocity();
    def.angularVelocity = from.GetAngularVelocity();
    def.gravityScale = from.GetGravityScale();
    def.fixedRotation = from.IsFixedRotation();
    def.enabled = from.IsEnabled();
    b2Body* body = world.CreateBody(&def);
    for (const b2Fixture* f = from.GetFixtureList(); f; f = f->GetNext()) {
        b2FixtureDef fd;
        fd.shape = f->GetShape();
        fd.density = f->GetDensity();
        fd.friction = f->GetFriction();
        fd.restitution = f->GetRestitution();
        fd.isSensor = f->IsSensor();
        fd.filter = f->GetFilterData();
        const ShapeRecord* record = RecordOf(const_cast<b2Fixture*>(f));
        fd.userData.pointer = static_cast<uintptr_t>(record ? record->layer : 0);
        body->CreateFixture(&fd);
    }
    b2MassData mass;
    from.GetMassData(&mass);
    body->SetMassData(&mass);
    return body;
}

void PhysicsWorld::BareCopy::Impl::Follow(const b2World& game) {
    ++round;
    // A pose differing by more than rounding was set by code: the copy is moved the same way.
    constexpr float kMoved = 1e-4f;
    for (const b2Body* from = game.GetBodyList(); from; from = from->GetNext()) {
        int fixtures = 0;
        for (const b2Fixture* f = from->GetFixtureList(); f; f = f->GetNext()) ++fixtures;
        Mirror& m = mirrors[from];
        if (!m.copy || m.firstFixture != from->GetFixtureList() || m.fixtures != fixtures ||
            m.type != from->GetType()) {
            if (m.copy) world.DestroyBody(m.copy);
            m.copy = CopyBody(*from);
            m.firstFixture = from->GetFixtureList();
            m.fixtures = fixtures;
            m.type = from->GetType();
        } else {
            b2Body& to = *m.copy;
            if (to.IsEnabled() != from->IsEnabled()) to.SetEnabled(from->IsEnabled());
            const b2Vec2 d = to.GetPosition() - from->GetPosition();
            if (std::fabs(d.x) > kMoved || std::fabs(d.y) > kMoved ||
                std::fabs(to.GetAngle() - from->GetAngle()) > kMoved)
                to.SetTransform(from->GetPosition(), from->GetAngle());
            if (to.GetType() != b2_staticBody) {
                to.SetLinearVelocity(from->GetLinearVelocity());
                to.SetAngularVelocity(from->GetAngularVelocity());
            }
            to.SetGravityScale(from->GetGravityScale());
        }
        m.seen = round;
    }
    for (auto it = mirrors.begin(); it != mirrors.end();) {
        if (it->second.seen == round) {
            ++it;
            continue;
        }
        world.DestroyBody(it->second.copy);
        it = mirrors.erase(it);
    }
}

// PhysicsWorld

PhysicsWorld::PhysicsWorld(Runtime& runtime) : impl_(std::make_unique<Impl>(runtime)) {}

PhysicsWorld::~PhysicsWorld() {
    // Components that outlive the world (none should) must not reach back into it.
    for (auto& r : impl_->bodies)
        if (r->rb) r->rb->record_ = nullptr;
    for (auto& s : impl_->shapes)
        if (s->collider) s->collider->record_ = nullptr;
}

void PhysicsWorld::OnPhysics(float deltaTime) {
    impl_->Sync(deltaTime);
    if (deltaTime <= 0) return;
    using Clock = std::chrono::steady_clock;
    if (measuring.replay) {
        const auto t0 = Clock::now();
        measuring.replay->impl->Follow(impl_->world);
        measuring.replayTime += Clock::now() - t0;
        ++measuring.replaysTimed;
    }
    if (measuring.timeSteps) {
        const auto t0 = Clock::now();
        impl_->world.Step(deltaTime, kVelocityIterations, kPositionIterations);
        measuring.stepTime += Clock::now() - t0;
        ++measuring.stepsTimed;
    } else {
        impl_->world.Step(deltaTime, kVelocityIterations, kPositionIterations);
    }
    impl_->Dispatch();
    impl_->WriteBack();
}

void PhysicsWorld::OnSceneUnloaded() {
    impl_->began_.clear();
    // The old scene's components are gone; their bodies go now rather than at the next step.
    for (auto& r : impl_->bodies)
        if (!r->rb && r->body) impl_->DestroyBody(*r);
    for (auto& s : impl_->shapes)
        if (!s->collider) impl_->DestroyFixture(*s);
    impl_->Unlist();
    impl_->Collect();
}

void PhysicsWorld::SetGravity(Vector2 gravity) {
    impl_->world.SetGravity({gravity.x, gravity.y});
}

Vector2 PhysicsWorld::Gravity() const {
    const b2Vec2 g = impl_->world.GetGravity();
    return {g.x, g.y};
}

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    if (!ValidLayer(a) || !ValidLayer(b)) {
        Debug::LogWarning("Physics layers are 0 to 31; ignored a layer collision setting");
        return;
    }
    auto set = [&](int row, int column) {
        auto& mask = impl_->masks[static_cast<std::size_t>(row)];
        mask = collide ? mask | (1u << column) : mask & ~(1u << column);
    };
    set(a, b);
    set(b, a);
    impl_->refilterAll = true;
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
    return impl_->Collide(a, b);
}

std::size_t PhysicsWorld::BodyCount() const {
    return static_cast<std::size_t>(impl_->world.GetBodyCount());
}

std::size_t PhysicsWorld::FixtureCount() const {
    std::size_t n = 0;
    for (const b2Body* b = impl_->world.GetBodyList(); b; b = b->GetNext())
        for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) ++n;
    return n;
}

PhysicsWorld::BareCopy::~BareCopy() = default;

void PhysicsWorld::BareCopy::Step(float deltaTime) {
    impl->world.Step(deltaTime, kVelocityIterations, kPositionIterations);
}

std::size_t PhysicsWorld::BareCopy::BodyCount() const {
    return static_cast<std::size_t>(impl->world.GetBodyCount());
}

std::unique_ptr<PhysicsWorld::BareCopy> PhysicsWorld::MakeBareCopy() const {
    auto copy = std::make_unique<BareCopy>();
    copy->impl = std::make_unique<BareCopy::Impl>();
    BareCopy::Impl& to = *copy->impl;
    to.masks = impl_->masks;
    to.world.SetGravity(impl_->world.GetGravity());
    // The same room as the game's world, so that the copy's steps do no more than its own.
    detail::MakeRoom(to.world, static_cast<int>(impl_->shapes.size() + impl_->spareShapes.size()));
    to.Follow(impl_->world);
    return copy;
}

void PhysicsWorld::BodyAwake(Rigidbody2D& rb) {
    if (rb.record_) return;
    auto record = Impl::Spare(impl_->spareBodies);
    record->rb = &rb;
    record->object = &rb.gameObject();
    record->seq = impl_->nextSeq++;
    rb.record_ = record.get();
    // The first Rigidbody2D of an object carries its shapes.
    auto& carriers = impl_->bodiesByObject;
    const auto at = carriers.begin() + (impl_->CarrierOf(record->object) - carriers.cbegin());
    if (at == carriers.end() || at->first != record->object) {
        carriers.insert(at, {record->object, record.get()});
        ++impl_->carriersVersion;
    }
    impl_->bodies.push_back(std::move(record));
    if (impl_->activeBodies.capacity() < impl_->bodies.capacity())
        impl_->activeBodies.reserve(impl_->bodies.capacity());
    if (carriers.capacity() < impl_->bodies.capacity()) carriers.reserve(impl_->bodies.capacity());
}

void PhysicsWorld::Prepare(std::size_t bodies, std::size_t shapes) {
    Impl& w = *impl_;
    for (std::size_t i = 0; i < bodies; ++i) w.spareBodies.push_back(std::make_unique<BodyRecord>());
    for (std::size_t i = 0; i < shapes; ++i) w.spareShapes.push_back(std::make_unique<ShapeRecord>());
    const std::size_t allBodies = w.bodies.size() + w.spareBodies.size();
    const std::size_t allShapes = w.shapes.size() + w.spareShapes.size();
    w.bodies.reserve(allBodies);
    w.activeBodies.reserve(allBodies);
    w.bodiesByObject.reserve(allBodies);
    w.shapes.reserve(allShapes);
    w.activeShapes.reserve(allShapes);
    w.writing.reserve(allBodies);
    w.began_.reserve(allShapes);
    w.roomWanted = true;
}

void PhysicsWorld::BodyEnabled(Rigidbody2D& rb, bool enabled) {
    if (!rb.record_) BodyAwake(rb);
    BodyRecord& r = *rb.record_;
    r.wanted = enabled;
    if (enabled) Impl::List(impl_->activeBodies, r);
    if (!enabled) {
        impl_->unwanted = true;
        // Back on later, it starts afresh: new contacts, at rest.
        ++r.generation;
        rb.velocity_ = {};
        rb.pendingForce_ = {};
    }
}

void PhysicsWorld::BodyDestroyed(Rigidbody2D& rb) {
    BodyRecord* r = rb.record_;
    if (!r) return;
    auto& carriers = impl_->bodiesByObject;
    if (auto it = impl_->CarrierOf(r->object); it != carriers.end() && it->second == r) {
        carriers.erase(it);
        ++impl_->carriersVersion;
    }
    r->rb = nullptr;
    r->wanted = false;
    rb.record_ = nullptr;
    impl_->garbage = true;
    impl_->unwanted = true;
}

void PhysicsWorld::ShapeAwake(Collider2D& collider) {
    if (collider.record_) return;
    auto record = Impl::Spare(impl_->spareShapes);
    record->collider = &collider;
    record->object = &collider.gameObject();
    record->settings = detail::ColliderSettings(detail::ColliderSettings::KindOf(collider));
    collider.record_ = record.get();
    impl_->shapes.push_back(std::move(record));
    // The list of active records never outgrows the records, so listing one allocates nothing.
    if (impl_->activeShapes.capacity() < impl_->shapes.capacity())
        impl_->activeShapes.reserve(impl_->shapes.capacity());
}

void PhysicsWorld::ShapeEnabled(Collider2D& collider, bool enabled) {
    if (!collider.record_) {
        if (!enabled) return;
        ShapeAwake(collider);
    }
    ShapeRecord* s = collider.record_;
    if (enabled && !s->sequenced) {
        s->seq = impl_->nextSeq++;
        s->sequenced = true;
    }
    s->wanted = enabled;
    if (enabled) Impl::List(impl_->activeShapes, *s);
    if (!enabled) {
        ++s->generation;  // re-enabled, it is a new shape with new contacts
        impl_->unwanted = true;
    }
}

void PhysicsWorld::ShapeDestroyed(Collider2D& collider) {
    ShapeRecord* s = collider.record_;
    if (!s) return;
    s->collider = nullptr;
    s->wanted = false;
    collider.record_ = nullptr;
    impl_->garbage = true;
    impl_->unwanted = true;
}

namespace Physics2D {
namespace {
PhysicsWorld& World() {
    assert(Runtime::Current() && "no engine runtime");
    return PhysicsWorld::Of(*Runtime::Current());
}
}  // namespace
void SetGravity(Vector2 gravity) {
    World().SetGravity(gravity);
}
Vector2 Gravity() {
    return World().Gravity();
}
void SetLayerCollision(int layerA, int layerB, bool collide) {
    World().SetLayerCollision(layerA, layerB, collide);
}
bool LayersCollide(int layerA, int layerB) {
    return World().LayersCollide(layerA, layerB);
}
void Prepare(const GameObject& root) {
    std::size_t bodies = 0, shapes = 0;
    std::vector<const GameObject*> pending{&root};
    while (!pending.empty()) {
        const GameObject* o = pending.back();
        pending.pop_back();
        for (const auto& c : o->Components()) {
            if (dynamic_cast<const Rigidbody2D*>(c.get())) ++bodies;
            if (dynamic_cast<const Collider2D*>(c.get())) ++shapes;
        }
        pending.insert(pending.end(), o->Children().begin(), o->Children().end());
    }
    World().Prepare(bodies, shapes);
}
}  // namespace Physics2D

}  // namespace Engine
