// Object creation, activation and destruction, and the lifecycle calls they make.
#include <algorithm>

#include "platform/log.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "runtime/runtime.h"

namespace Engine {

GameObject* Runtime::NewObject(std::string name, GameObject* parent) {
    objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
    GameObject* o = objects_.back().get();
    o->parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(o);
    ++shapeEdits_;
    if (building_ > 0) built_.push_back(o);
    return o;
}

void Runtime::ComponentAttached(GameObject& object, Component& c) {
    // The number rises with every attachment and orders the update list by creation.
    c.seq_ = nextComponentSeq_++;
    components_.push_back(&c);
    if (dynamic_cast<Renderer*>(&c) || dynamic_cast<ParticleSystem*>(&c)) drawables_.push_back(&c);
    // During a build, or on an inactive object, the calls wait for EndBuild or a later activation.
    if (building_ > 0 || !object.ActiveInHierarchy()) return;
    // Set before the call, so that nothing Awake triggers can run it a second time.
    c.awoken_ = true;
    c.Awake();
    // Checked afresh because Awake may have disabled the component, deactivated the object or
    // already caused the enable call.
    if (c.enabled_ && object.ActiveInHierarchy() && !c.enabledCalled_) CallEnable(c);
}

void Runtime::CallEnable(Component& c) {
    c.enabledCalled_ = true;
    // One not yet started takes its slot when it starts.
    if (c.update_ && c.started_) AddToUpdate(c);
    if (!c.started_ && !c.startQueued_) QueueStart(c);
    c.OnEnable();
}

// Apart from CallEnable, which is left with a small frame of its own: once every pooled copy has
// started, switching one on never gets here.
[[gnu::noinline]] void Runtime::QueueStart(Component& c) {
    c.startQueued_ = true;
    startQueue_.push_back(&c);
}

void Runtime::CallDisable(Component& c) {
    c.enabledCalled_ = false;
    if (c.update_) RemoveFromUpdate(c);
    if (c.routines_ > 0) StopRoutinesOf(c);
    c.OnDisable();
}

Runtime::ScratchLease::ScratchLease(Runtime& rt) : ScratchLease(rt, Level(rt)) {}

// The level is chosen before the depth rises. The first lease takes scratch_[0], and one made by a
// callback during it takes scratch_[1], so the lists the outer loop is walking are not cleared.
Runtime::ScratchLease::ScratchLease(Runtime& rt, ScratchLevel& level)
    : runtime(rt), tree(level.first), components(level.second) {
    tree.clear();
    components.clear();
    ++runtime.scratchDepth_;
}

Runtime::ScratchLease::~ScratchLease() {
    --runtime.scratchDepth_;
}

// One pair of buffers per nesting level: OnEnable and OnDisable may switch other objects.
Runtime::ScratchLevel& Runtime::ScratchLease::Level(Runtime& rt) {
    const auto depth = static_cast<std::size_t>(rt.scratchDepth_);
    while (rt.scratch_.size() <= depth) rt.scratch_.push_back(std::make_unique<ScratchLevel>());
    return *rt.scratch_[depth];
}

// The update list holds the started, enabled components that have an Update of their own, in
// creation order: exactly those whose Update runs, so the walk asks nothing of them. While Update
// walks it, removals only clear their slot and additions wait, so the walk never sees the list move
// under it.
void Runtime::AddToUpdate(Component& c) {
    if (updating_) {
        updateAdds_.push_back(&c);
        return;
    }
    const auto at = std::lower_bound(updateList_.begin(), updateList_.end(), c.seq_,
                                     [](const UpdateSlot& s, std::uint64_t seq) { return s.seq < seq; });
    if (at != updateList_.end() && at->seq == c.seq_) {
        at->component = &c;
        return;
    }
    updateList_.insert(at, UpdateSlot{c.seq_, &c, c.update_});
}

void Runtime::RemoveFromUpdate(Component& c) {
    // Also takes the component out of the waiting additions; otherwise one enabled and then
    // destroyed during the walk would be merged in afterwards through a stale pointer.
    std::erase(updateAdds_, &c);
    const auto at = std::lower_bound(updateList_.begin(), updateList_.end(), c.seq_,
                                     [](const UpdateSlot& s, std::uint64_t seq) { return s.seq < seq; });
    if (at == updateList_.end() || at->seq != c.seq_) return;
    if (updating_) {
        at->component = nullptr;
        updateDirty_ = true;
    } else {
        updateList_.erase(at);
    }
}

void Runtime::RunUpdates() {
    updating_ = true;
    // Nothing resizes the list during the walk (additions wait, removals clear their slot).
    const UpdateSlot* const end = updateList_.data() + updateList_.size();
    for (const UpdateSlot* slot = updateList_.data(); slot != end; ++slot)
        if (Component* c = slot->component) slot->update(*c);
    updating_ = false;
    if (updateDirty_) {
        std::erase_if(updateList_, [](const UpdateSlot& s) { return s.component == nullptr; });
        updateDirty_ = false;
    }
    if (!updateAdds_.empty()) {
        std::vector<Component*> adds;
        adds.swap(updateAdds_);
        for (Component* c : adds)
            if (c->enabledCalled_) AddToUpdate(*c);
        adds.clear();
        updateAdds_.swap(adds);  // keeps the buffer for the next frame
    }
}

void Runtime::CollectTree(GameObject& root, std::vector<GameObject*>& out) {
    out.push_back(&root);
    // The output doubles as the queue of a breadth-first walk, so parents come before their
    // children. It starts at the root just added: with 3 entries already present it begins at
    // index 3, which lets several trees share one list.
    for (std::size_t i = out.size() - 1; i < out.size(); ++i)
        for (GameObject* child : out[i]->children_) out.push_back(child);
}

// The part of the tree that is active in the hierarchy, in the order CollectTree gives: below an
// active object, exactly the children that are active themselves.
void Runtime::CollectActiveTree(GameObject& root, std::vector<GameObject*>& out) {
    if (!root.ActiveInHierarchy()) return;
    out.push_back(&root);
    for (std::size_t i = out.size() - 1; i < out.size(); ++i)
        for (GameObject* child : out[i]->children_)
            if (child->activeSelf_) out.push_back(child);
}

void Runtime::Activate(GameObject& root) {
    ScratchLease scratch(*this);
    CollectActiveTree(root, scratch.tree);
    WakeAndEnable(scratch.tree, scratch.components);
}

// Awake every component of the newly active objects first, then enable them, so that a component's
// OnEnable can rely on every other component of the tree having run its Awake. The objects are
// active in the hierarchy when the walk begins; while no callback has switched, moved or destroyed
// an object since, they still are, and asking each again is spared.
void Runtime::WakeAndEnable(const std::vector<GameObject*>& activeObjects, std::vector<Component*>& list) {
    bool asleep = false;  // a copy handed out again was woken in its first life
    for (GameObject* o : activeObjects)
        if (!o->destroyed_)
            for (auto& c : o->components_) {
                list.push_back(c.get());
                asleep = asleep || !c->awoken_;
            }
    const std::uint64_t edits = hierarchyEdits_;
    if (asleep)
        for (Component* c : list)
            if (!c->awoken_ && (hierarchyEdits_ == edits || c->object_->ActiveInHierarchy())) {
                c->awoken_ = true;
                c->Awake();
            }
    for (Component* c : list)
        if (c->awoken_ && c->enabled_ && !c->enabledCalled_ &&
            (hierarchyEdits_ == edits || (c->object_->ActiveInHierarchy() && !c->object_->destroyed_)))
            CallEnable(*c);
}

// Disables what in the tree is no longer active and enabled. When the root is inactive in the
// hierarchy the whole tree is: while no callback has switched, moved or destroyed an object since,
// no component of it is active and enabled, and asking each is spared. (A scene unload passes its
// roots while they are still active; their components are disabled as they are destroyed.)
void Runtime::Deactivate(GameObject& root) {
    ScratchLease scratch(*this);
    std::vector<GameObject*>& tree = scratch.tree;
    CollectTree(root, tree);
    std::vector<Component*>& list = scratch.components;
    for (GameObject* o : tree)
        for (auto& c : o->components_) list.push_back(c.get());
    const bool treeInactive = !root.ActiveInHierarchy();
    const std::uint64_t edits = hierarchyEdits_;
    for (Component* c : list)
        if (c->enabledCalled_ && ((treeInactive && hierarchyEdits_ == edits) || !c->IsActiveAndEnabled()))
            CallDisable(*c);
}

void Runtime::ActivationChanged(GameObject& object, bool nowActive) {
    // Only the state changes during a build; EndBuild makes the calls for whatever is active at
    // the end.
    if (building_ > 0) return;
    if (nowActive)
        Activate(object);
    else
        Deactivate(object);
}

// Called with enabled_ already changed. On an inactive object nothing happens yet, and Activate
// reads the flag later. Comparing with enabledCalled_ makes a repeated setting harmless.
void Runtime::ComponentEnabledChanged(Component& c) {
    if (building_ > 0 || !c.object_->ActiveInHierarchy()) return;
    if (c.enabled_ && !c.enabledCalled_) {
        if (!c.awoken_) {
            c.awoken_ = true;
            c.Awake();
        }
        CallEnable(c);
    } else if (!c.enabled_ && c.enabledCalled_) {
        CallDisable(c);
    }
}

void Runtime::EndBuild(GameObject* root) {
    if (--building_ > 0) return;
    std::vector<GameObject*> built = std::move(built_);
    built_.clear();
    if (root) {
        Activate(*root);
        return;
    }
    // A scene: everything built, in creation order.
    std::erase_if(built, [](const GameObject* o) { return !o->ActiveInHierarchy(); });
    std::vector<Component*> list;
    WakeAndEnable(built, list);
}

void Runtime::DestroyNow(GameObject& root) {
    GameObject* roots[] = {&root};
    DestroyTrees(roots);
}

// Many trees at once (a scene unload, the engine's end): the engine's lists are swept once for all.
void Runtime::DestroyTrees(std::span<GameObject* const> roots) {
    std::vector<GameObject*> tree;
    for (GameObject* root : roots) CollectTree(*root, tree);
    for (GameObject* o : tree) o->destroyed_ = true;
    ++hierarchyEdits_;
    ++shapeEdits_;
    for (GameObject* o : tree)
        for (auto& c : o->components_)
            if (c->enabledCalled_) CallDisable(*c);
    for (GameObject* o : tree)
        for (auto& c : o->components_) {
            if (c->routines_ > 0) StopRoutinesOf(*c);
            if (c->awoken_) c->OnDestroy();
        }
    for (GameObject* root : roots) {
        auto& siblings = root->parent_ ? root->parent_->children_ : roots_;
        std::erase(siblings, root);
        root->parent_ = nullptr;
    }
    for (GameObject* o : tree) o->children_.clear();
    const auto dying = [](const Component* c) { return !c || c->object_->destroyed_; };
    std::erase_if(components_, dying);
    std::erase_if(drawables_, dying);
    std::erase_if(startQueue_, dying);
    std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return o->destroyed_; });
}

void Runtime::FlushDestroyed() {
    // Repeats because OnDisable and OnDestroy may queue more objects; the queue is moved out so
    // that they can add to it during the loop.
    while (!destroyQueue_.empty()) {
        std::vector<GameObject*> queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (GameObject* o : queue) {
            // Compares the pointer without following it, because an earlier entry may have freed
            // the object. With a parent and its child both queued, destroying the parent also
            // frees the child.
            const bool live = std::any_of(objects_.begin(), objects_.end(),
                                          [&](const std::unique_ptr<GameObject>& p) { return p.get() == o; });
            if (live) DestroyNow(*o);
        }
    }
}

GameObject* CreateObject(std::string name, GameObject* parent) {
    Runtime* rt = Runtime::Current();
    GameObject* o = rt->NewObject(std::move(name), parent);
    return o;
}

// Everything happens inside a build, so components are attached without callbacks. The position is
// set before EndBuild, so that Awake and OnEnable already see it.
GameObject* Instantiate(const Prefab& prefab, Vector3 position, GameObject* parent) {
    Runtime* rt = Runtime::Current();
    rt->BeginBuild();
    GameObject* root = rt->NewObject(prefab.name + "(Clone)", parent);
    if (prefab.build) prefab.build(*root);
    root->SetPosition(position);
    rt->EndBuild(root);
    return root;
}

// Only queues the object; it stays alive and keeps running until FlushDestroyed. Null, destroyed
// and already queued objects are ignored.
void Destroy(GameObject* object) {
    if (!object || object->IsDestroyed()) return;
    Runtime* rt = Runtime::Current();
    if (std::find(rt->destroyQueue_.begin(), rt->destroyQueue_.end(), object) == rt->destroyQueue_.end())
        rt->destroyQueue_.push_back(object);
}

// Returns the first match in creation order. Inactive objects are not found.
GameObject* FindObject(std::string_view name) {
    for (const auto& o : Runtime::Current()->objects_)
        if (!o->IsDestroyed() && o->ActiveInHierarchy() && o->Name() == name) return o.get();
    return nullptr;
}

namespace detail {
// Walks in creation order and stops when the visitor returns false. The visitor must not attach or
// destroy components, as that would change the list being walked.
void ForEachLiveComponent(const std::function<bool(Component*)>& visit) {
    for (Component* c : Runtime::Current()->components_)
        if (c && !c->gameObject().IsDestroyed() && !visit(c)) return;
}
}  // namespace detail

}  // namespace Engine
