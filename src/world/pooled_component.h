#pragma once
// The base of every pooled world component, and the one place that decides what a copy carries
// into its next life: nothing. Handing a copy out again first cancels every tween, routine and
// completion callback that was aimed at it or at anything on it (a magnet's pull, a horn's blow, an
// alert's fade), then places it at (x, y, 0) and activates it.
#include <cstdint>
#include <vector>

#include "platform/engine.h"
#include "world/ipoolable.h"

namespace Calvora::Trundlo {

// Everything on an object's tree that a tween or routine may be aimed at, as gathered at one shape
// of the hierarchy.
struct TreeParts {
    std::vector<const void*> ids;  // the objects and components
    std::vector<const Engine::Component*> components;
    std::uint64_t shape = 0;

    void GatherFrom(const Engine::GameObject& object);
};

class PooledComponent : public Engine::Component, public IPoolable {
public:
    void PoolInstantiate(Engine::Vector3 position, Quaternion rotation) final;
    // Deactivates the copy and nothing else: what it started may still finish, until it is reused.
    void PoolDestroy() final;
    bool IsAlive() const final;
    Engine::GameObject* GetSceneObject() const final;
    // Gathers the copy's tree, so its first hand-out in play does not allocate.
    void OnWarmedUp() final;

protected:
    // After the copy is placed, before it is activated: a component's own reset.
    virtual void OnPlacedForReuse() {}
    // After the copy is active again: what its new life starts with.
    virtual void OnActivatedFromPool() {}

private:
    void ResetPosition(float x, float y);

    // The copy's tree keeps its shape from one life to the next, so it is gathered again only when
    // some object gained or lost a child or a component since.
    TreeParts tree_{{}, {}, ~std::uint64_t{0}};
};

// Kills every tween aimed at the object, its components or anything below it, without their
// callbacks, and stops its components' routines.
void CancelEverythingAimedAt(Engine::GameObject& object);

}  // namespace Calvora::Trundlo
