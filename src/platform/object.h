#pragma once
// Scene objects and their components. The scene owns objects, objects own components; everything
// else holds non-owning pointers, or a Ref when it must notice that the target was destroyed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/math.h"
#include "platform/routine.h"

namespace Engine {

class GameObject;
class Runtime;
struct Collision2D;
struct Collider2DContact;
struct PointerEventData;

// Lifecycle hooks are called by the engine: Awake once when the object is first active in the
// hierarchy, OnEnable/OnDisable synchronously inside SetActive, Start once before the first Update,
// Update each frame while active and enabled, OnDestroy when destroyed.
class Component {
public:
    Component();
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *object_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;

    // Returns 0 when the routine ended inside this call, or when the object is inactive (refused).
    RoutineId StartCoroutine(Routine routine);
    void StopCoroutine(RoutineId id);
    void StopAllCoroutines();
    bool IsRoutineRunning(RoutineId id) const;
    bool HasRoutines() const { return routines_ > 0; }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {}
    virtual void OnTriggerEnter2D(const Collider2DContact& /*other*/) {}
    virtual void OnPointerDown(const PointerEventData& /*event*/) {}
    virtual void OnPointerUp(const PointerEventData& /*event*/) {}

    // Liveness token: expires when the component is destroyed.
    std::weak_ptr<const int> Life() const { return life_; }

private:
    friend class Runtime;
    friend class GameObject;
    GameObject* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not yet
    // How the update walk calls its Update, null when it has none of its own (and so takes no slot in
    // the update list).
    void (*update_)(Component&) = &CallUpdate;
    int routines_ = 0;
    std::uint64_t seq_ = 0;  // creation order, which Update follows
    std::shared_ptr<const int> life_;
    static void CallUpdate(Component& c) { c.Update(); }
};

// A reference that knows whether its component still lives.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* component) : ptr_(component), life_(component ? component->Life() : std::weak_ptr<const int>{}) {}
    bool IsAlive() const { return ptr_ && !life_.expired(); }
    T* Get() const { return IsAlive() ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return IsAlive(); }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<const int> life_;
};

namespace detail {
// Whether T has an Update other than Component's empty one. An Update that cannot be named from
// here (private, overloaded) counts as its own, so such a component is still called.
template <class T>
constexpr bool HasOwnUpdate() {
    if constexpr (requires { &T::Update; })
        return !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
    else
        return true;
}

// A T's Update called by name, sparing the virtual lookup: a component added as a T is exactly a T.
template <class T>
void UpdateAs(Component& c) {
    if constexpr (requires { &T::Update; })
        static_cast<T&>(c).T::Update();
    else
        c.Update();
}
}  // namespace detail

class GameObject {
public:
    GameObject(Runtime& runtime, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    int Layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    GameObject* Parent() const { return parent_; }
    // Keeps the world position unless told otherwise.
    void SetParent(GameObject* parent, bool worldPositionStays = true);
    const std::vector<GameObject*>& Children() const { return children_; }
    // Changes whenever any object gains or loses a child or a component, or moves to another parent:
    // what was gathered from a tree still holds while this stays the same.
    std::uint64_t ShapeVersion() const;
    // Changes whenever any object is switched on or off, destroyed, or moves to another parent:
    // which objects are active holds while this stays the same.
    std::uint64_t HierarchyVersion() const;
    GameObject* Child(std::size_t index) const {
        return index < children_.size() ? children_[index] : nullptr;
    }
    // A direct child by name, or a path of names separated by '/'.
    GameObject* Find(std::string_view path) const;

    Vector3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 p) {
        localPosition_ = p;
        MarkTransformChanged();
    }
    // A top-level object's world position is its local one: that case stays inline.
    Vector3 Position() const { return parent_ ? World().position : localPosition_; }
    void SetPosition(Vector3 p) {
        if (parent_) {
            SetPositionUnderParent(p);
        } else {
            localPosition_ = p;
            MarkTransformChanged();
        }
    }
    float LocalRotationZ() const { return localRotationZ_; }
    void SetLocalRotationZ(float degrees) {
        localRotationZ_ = degrees;
        MarkTransformChanged();
    }
    float RotationZ() const { return parent_ ? RotationUnderParent() : localRotationZ_; }
    void SetRotationZ(float degrees);
    Vector3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vector3 s) {
        localScale_ = s;
        MarkTransformChanged();
    }
    Vector3 LossyScale() const { return parent_ ? ScaleUnderParent() : localScale_; }
    // Maps a point of this object's local space to world space.
    Vector2 TransformPoint(Vector2 local) const;
    // Bumped on every transform change of this object or an ancestor; physics and drawing watch it.
    std::uint64_t TransformVersion() const { return parent_ ? VersionUnderParent() : transformVersion_; }

    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto owned = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = owned.get();
        raw->update_ = detail::HasOwnUpdate<T>() ? &detail::UpdateAs<T> : nullptr;
        Attach(std::move(owned));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_) {
            // A final type is matched by its exact type, far cheaper than a failing dynamic_cast.
            if constexpr (std::is_final_v<T>) {
                const Component& component = *c;
                if (typeid(component) == typeid(T)) return static_cast<T*>(c.get());
            } else if (auto* t = dynamic_cast<T*>(c.get())) {
                return t;
            }
        }
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || ActiveInHierarchy())
            if (T* t = GetComponent<T>()) return t;
        for (GameObject* child : children_)
            if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (GameObject* child : children_) child->GetComponentsInChildren(out, includeInactive);
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    // Survives scene loads (only a top-level object can; its children come along).
    void DontDestroyOnLoad() { keepAcrossLoads_ = true; }
    bool KeptAcrossLoads() const;
    bool IsDestroyed() const { return destroyed_; }
    Runtime& runtime() const { return runtime_; }
    // Liveness token: expires when the object is destroyed (tweens and timers aimed at it check it).
    std::weak_ptr<const int> Life() const { return life_; }

    // Where this object's space sits in the world: what a child's world position is made from.
    struct WorldSpace {
        Vector3 position;
        float rotationZ;
        Vector3 scale;
    };
    // Position(), RotationZ() and LossyScale() in one walk up the parents, where asking for them
    // apart walks every level again for each.
    WorldSpace World() const {
        if (!parent_) return {localPosition_, localRotationZ_, localScale_};
        WorldSpace space;
        ComposeWorld(space);
        return space;
    }

private:
    friend class Runtime;
    // Writes this object's world space into space, each level composed into its parent's in place.
    void ComposeWorld(WorldSpace& space) const;
    float RotationUnderParent() const;
    std::uint64_t VersionUnderParent() const;
    Vector3 ScaleUnderParent() const;
    void SetPositionUnderParent(Vector3 p);
    void Attach(std::unique_ptr<Component> component);
    void MarkTransformChanged() { ++transformVersion_; }

    Runtime& runtime_;
    std::string name_;
    bool activeSelf_ = true;
    bool destroyed_ = false;
    bool keepAcrossLoads_ = false;
    int layer_ = 0;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    Vector3 localPosition_;
    float localRotationZ_ = 0;
    Vector3 localScale_{1, 1, 1};
    std::uint64_t transformVersion_ = 1;
    std::vector<std::unique_ptr<Component>> components_;
    std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
};

// A template of an object tree: its name and the code that gives a fresh root its components and
// children. Clones are named after it with "(Clone)".
struct Prefab {
    std::string name;
    std::function<void(GameObject& root)> build;
};

GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
GameObject* Instantiate(const Prefab& prefab, Vector3 position = {}, GameObject* parent = nullptr);
// Deferred to the end of the frame.
void Destroy(GameObject* object);
GameObject* FindObject(std::string_view name);

namespace detail {
void ForEachLiveComponent(const std::function<bool(Component*)>& visit);
}

// The first component of type T on an active object, in creation order.
template <class T>
T* FindObjectOfType() {
    T* found = nullptr;
    detail::ForEachLiveComponent([&](Component* c) {
        if (auto* t = dynamic_cast<T*>(c); t && c->gameObject().ActiveInHierarchy()) {
            found = t;
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace Engine
