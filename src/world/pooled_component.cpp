/*
 * Carries a copy from one use to the next: old work is cancelled first, because a leftover tween
 * could otherwise move or change the copy after it is placed.
 */
#include "world/pooled_component.h"

#include "platform/tween.h"

namespace Calvora::Trundlo {

void CancelEverythingAimedAt(Engine::GameObject& object) {
    Engine::Tweens::Kill(object);
    for (const auto& component : object.Components()) {
        Engine::Tweens::Kill(*component);
        component->StopAllCoroutines();
    }
    // Recurses so that work aimed at nested children stops too.
    for (Engine::GameObject* child : object.Children()) CancelEverythingAimedAt(*child);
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
    // Runs while a reused copy is still inactive, so its reset is done before it wakes.
    OnPlacedForReuse();
}

}  // namespace Calvora::Trundlo
