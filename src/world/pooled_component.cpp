#include "world/pooled_component.h"

#include <vector>

#include "platform/tween.h"

namespace Calvora::Trundlo {

namespace {
void CollectIds(const Engine::GameObject& object, std::vector<const void*>& ids) {
    ids.push_back(&object);
    for (const auto& component : object.Components()) ids.push_back(component.get());
    for (const Engine::GameObject* child : object.Children()) CollectIds(*child, ids);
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

// Most copies come back with no tween aimed at them: one look at the tweens then spares asking
// for each object and component of the tree.
void CancelEverythingAimedAt(Engine::GameObject& object) {
    static std::vector<const void*> ids;  // kept between calls: handing out a copy allocates nothing
    ids.clear();
    CollectIds(object, ids);
    Cancel(object, Engine::Tweens::MayBeAimedAtAny(ids));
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
