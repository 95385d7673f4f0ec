/*
 * Prepares a pooled copy for its next life from a cached list of its hierarchy's objects and
 * components. The list allows a quick check for leftover tweens and routines, and the recursive
 * cancelling walk runs only when that check finds something. Afterwards the copy is placed,
 * activated and passed to the derived class's hook.
 */
#include "world/pooled_component.h"

#include <algorithm>

#include "platform/tween.h"

namespace Calvora::Trundlo {

namespace {
// An object with two components and a child with one yields five ids but three components.
void Gather(const Engine::GameObject& object, TreeParts& parts) {
    parts.ids.push_back(&object);
    for (const auto& component : object.Components()) {
        parts.ids.push_back(component.get());
        parts.components.push_back(component.get());
    }
    for (const Engine::GameObject* child : object.Children()) Gather(*child, parts);
}

// Routines are stopped on every component either way; the flag only spares the tween lookups.
void Cancel(Engine::GameObject& object, bool killTweens) {
    if (killTweens) Engine::Tweens::Kill(object);
    for (const auto& component : object.Components()) {
        if (killTweens) Engine::Tweens::Kill(*component);
        component->StopAllCoroutines();
    }
    for (Engine::GameObject* child : object.Children()) Cancel(*child, killTweens);
}

// Most copies come back with no tween aimed at them and no routine running: one look at the tweens
// and the components then spares the walk that cancels.
void CancelAimedAt(Engine::GameObject& object, const TreeParts& parts) {
    const bool routines = std::any_of(parts.components.begin(), parts.components.end(),
                                      [](const Engine::Component* c) { return c->HasRoutines(); });
    const bool tweens = Engine::Tweens::MayBeAimedAtAny(parts.ids);
    if (tweens || routines) Cancel(object, tweens);
}
}  // namespace

void TreeParts::GatherFrom(const Engine::GameObject& object) {
    ids.clear();
    components.clear();
    Gather(object, *this);
    shape = object.ShapeVersion();
}

void CancelEverythingAimedAt(Engine::GameObject& object) {
    static TreeParts parts;  // kept between calls: its buffers allocate only to grow
    parts.GatherFrom(object);
    CancelAimedAt(object, parts);
}

void PooledComponent::PoolInstantiate(Engine::Vector3 position, Quaternion) {
    // A copy that was not warmed up still has the initial shape of all ones, which stands for not
    // gathered yet.
    if (tree_.shape != gameObject().ShapeVersion()) tree_.GatherFrom(gameObject());
    // Cancelling comes before placement, so no leftover tween or routine acts on the new position.
    CancelAimedAt(gameObject(), tree_);
    ResetPosition(position.x, position.y);
    gameObject().SetActive(true);
    OnActivatedFromPool();
}

void PooledComponent::OnWarmedUp() {
    tree_.GatherFrom(gameObject());
}

void PooledComponent::PoolDestroy() {
    gameObject().SetActive(false);
}

bool PooledComponent::IsAlive() const {
    return gameObject().ActiveSelf();
}

Engine::GameObject* PooledComponent::GetSceneObject() const {
    return &gameObject();
}

void PooledComponent::ResetPosition(float x, float y) {
    // The requested z is dropped, as is the rotation: a request for (3, 1, 7) lands at (3, 1, 0).
    gameObject().SetPosition({x, y, 0});
    OnPlacedForReuse();
}

}  // namespace Calvora::Trundlo
