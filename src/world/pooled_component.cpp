#include "world/pooled_component.h"

#include <vector>

#include "platform/tween.h"

namespace Calvora::Trundlo {

namespace {
// Also tells whether any component of the tree runs a routine.
bool CollectIds(const Engine::GameObject& object, std::vector<const void*>& ids) {
    bool routines = false;
    ids.push_back(&object);
    for (const auto& component : object.Components()) {
        ids.push_back(component.get());
        routines = routines || component->HasRoutines();
    }
    for (const Engine::GameObject* child : object.Children()) routines = CollectIds(*child, ids) || routines;
    return routines;
}

void Cancel(Engine::GameObject& object, bool killTweens) {
    if (killTweens) Engine::Tweens::Kill(object);
    for (const auto& component : object.Components()) {
        if (killTweens) Engine::Tweens::Kill(*component);
        component->StopAllCoroutines();
    }
    for (Engine::GameObject* child : object.Children()) Cancel(*child, killTweens);
}
}  // namespace

// Most copies come back with no tween aimed at them and no routine running: one look at the tweens
// then spares asking for each object and component of the tree, and the second walk is skipped.
void CancelEverythingAimedAt(Engine::GameObject& object) {
    static std::vector<const void*> ids;  // kept between calls: handing out a copy allocates nothing
    ids.clear();
    const bool routines = CollectIds(object, ids);
    const bool tweens = Engine::Tweens::MayBeAimedAtAny(ids);
    if (tweens || routines) Cancel(object, tweens);
}

void PooledComponent::PoolInstantiate(Engine::Vector3 position, Quaternion) {
    CancelEverythingAimedAt(gameObject());
    ResetPosition(position.x, position.y);
    gameObject().SetActive(true);
    OnActivatedFromPool();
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
    gameObject().SetPosition({x, y, 0});
    OnPlacedForReuse();
}

}  // namespace Calvora::Trundlo
