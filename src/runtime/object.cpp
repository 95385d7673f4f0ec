// Scene objects: hierarchy, transforms and component attachment.
#include <cmath>

#include "platform/object.h"
#include "runtime/runtime.h"

namespace Engine {

namespace {
// World position, rotation and scale are worked out by composing local values down from the root,
// and the world setters run the same steps backwards to store a local value. Edits to the tree and
// to active flags bump counters in the runtime, and an object whose effective activity changes is
// reported through ActivationChanged. Components reach the runtime through object_, which Attach
// sets, so coroutines can be started only after that.
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

Vector2 Turn(Vector2 v, float degrees) {
    const float r = degrees * kDegToRad;
    const float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Most objects are upright: their case costs no call.
inline Vector2 Rotate(Vector2 v, float degrees) {
    return degrees == 0 ? v : Turn(v, degrees);
}
}  // namespace

Component::Component() : life_(std::make_shared<const int>(0)) {}
Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (object_) object_->runtime().ComponentEnabledChanged(*this);
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && object_ && object_->ActiveInHierarchy();
}

RoutineId Component::StartCoroutine(Routine routine) {
    return object_->runtime().StartRoutine(*this, std::move(routine));
}
void Component::StopCoroutine(RoutineId id) {
    object_->runtime().StopRoutine(id);
}
void Component::StopAllCoroutines() {
    // With a zero count the runtime is left alone, so this also works on a component not yet
    // attached.
    if (routines_ > 0) object_->runtime().StopRoutinesOf(*this);
}
bool Component::IsRoutineRunning(RoutineId id) const {
    return object_->runtime().IsRoutineRunning(id);
}

GameObject::GameObject(Runtime& runtime, std::string name) : runtime_(runtime), name_(std::move(name)) {}
GameObject::~GameObject() = default;

bool GameObject::ActiveInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->activeSelf_) return false;
    return true;
}

// Active in the hierarchy before and after differ exactly when the parent's side is active.
void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    const bool underActive = !parent_ || parent_->ActiveInHierarchy();
    activeSelf_ = active;
    ++runtime_.hierarchyEdits_;
    if (underActive) runtime_.ActivationChanged(*this, active);
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
    if (parent == parent_ || parent == this) return;
    for (GameObject* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // World pose and activity depend on the chain of parents, so they are read before the object
    // is relinked.
    const Vector3 world = Position();
    const float worldRot = RotationZ();
    const bool was = ActiveInHierarchy();
    // An object sits in one list, its parent's children or the runtime's roots; the old one must
    // be picked while parent_ still names it.
    auto& from = parent_ ? parent_->children_ : runtime_.roots_;
    std::erase(from, this);
    parent_ = parent;
    ++runtime_.hierarchyEdits_;
    ++runtime_.shapeEdits_;
    (parent_ ? parent_->children_ : runtime_.roots_).push_back(this);
    // Only position and rotation are held: the local scale stays, so the world scale may change
    // with the new parent.
    if (worldPositionStays) {
        SetPosition(world);
        SetRotationZ(worldRot);
    } else {
        MarkTransformChanged();
    }
    const bool now = ActiveInHierarchy();
    if (was != now) runtime_.ActivationChanged(*this, now);
}

GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* at = this;
    while (!path.empty() && at) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (GameObject* child : at->children_)
            if (child->name_ == part) {
                next = child;
                break;
            }
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    // An empty path never leaves this object and counts as not found. "a/b" gives child b of child
    // a; "a/" gives a, as nothing follows the slash.
    return const_cast<GameObject*>(at == this ? nullptr : at);
}

std::uint64_t GameObject::VersionUnderParent() const {
    std::uint64_t v = 0;
    // Summing up to the root lets a change on an ancestor show in the number of everything below
    // it.
    for (const GameObject* o = this; o; o = o->parent_) v += o->transformVersion_;
    return v;
}

// Recursion fills space with the parent's world values first, then this level is applied: scale,
// turn, shift. Under a parent at (10, 0), turned 90 degrees and scaled by 2, local (1, 0) becomes
// (2, 0), then (0, 2), then (10, 2).
void GameObject::ComposeWorld(WorldSpace& space) const {
    if (!parent_) {
        space = {localPosition_, localRotationZ_, localScale_};
        return;
    }
    parent_->ComposeWorld(space);
    const Vector2 r =
        Rotate({localPosition_.x * space.scale.x, localPosition_.y * space.scale.y}, space.rotationZ);
    // Rotation and scale are overwritten only after r has used the parent's values. Depth is just
    // added, never scaled.
    space.position = {space.position.x + r.x, space.position.y + r.y, space.position.z + localPosition_.z};
    space.rotationZ = space.rotationZ + localRotationZ_;
    space.scale = {space.scale.x * localScale_.x, space.scale.y * localScale_.y,
                   space.scale.z * localScale_.z};
}

// Undoes ComposeWorld and needs a parent. In its example (10, 2) goes back to (0, 2), (2, 0) and
// then (1, 0).
void GameObject::SetPositionUnderParent(Vector3 p) {
    const WorldSpace space = parent_->World();
    const Vector3 origin = space.position;
    const Vector3 scale = space.scale;
    Vector2 d = Rotate(Vector2{p.x - origin.x, p.y - origin.y}, -space.rotationZ);
    // At zero scale every local value lands on the same spot, so 0 is stored instead of dividing
    // by zero.
    d.x = scale.x != 0 ? d.x / scale.x : 0;
    d.y = scale.y != 0 ? d.y / scale.y : 0;
    SetLocalPosition({d.x, d.y, p.z - origin.z});
}

float GameObject::RotationUnderParent() const {
    return parent_->RotationZ() + localRotationZ_;
}

void GameObject::SetRotationZ(float degrees) {
    SetLocalRotationZ(parent_ ? degrees - parent_->RotationZ() : degrees);
}

Vector3 GameObject::ScaleUnderParent() const {
    const Vector3 p = parent_->LossyScale();
    return {p.x * localScale_.x, p.y * localScale_.y, p.z * localScale_.z};
}

Vector2 GameObject::TransformPoint(Vector2 local) const {
    const WorldSpace space = World();
    const Vector2 r = Rotate({local.x * space.scale.x, local.y * space.scale.y}, space.rotationZ);
    return {space.position.x + r.x, space.position.y + r.y};
}

bool GameObject::KeptAcrossLoads() const {
    const GameObject* root = this;
    while (root->parent_) root = root->parent_;
    // Only the root's flag counts; one set on a child has no effect while it has a parent.
    return root->keepAcrossLoads_;
}

std::uint64_t GameObject::ShapeVersion() const {
    return runtime_.shapeEdits_;
}

std::uint64_t GameObject::HierarchyVersion() const {
    return runtime_.hierarchyEdits_;
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    // The reference stays valid after the pointer is moved into components_, which owns the
    // component from then on.
    Component& c = *component;
    c.object_ = this;
    components_.push_back(std::move(component));
    ++runtime_.shapeEdits_;
    runtime_.ComponentAttached(*this, c);
}

}  // namespace Engine
