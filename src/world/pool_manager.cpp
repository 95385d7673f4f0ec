/*
 * Serves copies by pool name, scanning a pool in order for an inactive copy before cloning its
 * template. The active flag alone marks a copy as in use, so a copy stays in its pool's list while
 * it waits. The static calls reach the pools through the manager that last ran Awake; with none
 * registered, Instantiate logs an error and returns null, while ClearOnScreen does nothing.
 */
#include "world/pool_manager.h"

#include "platform/physics.h"

namespace Calvora::Trundlo {

IPoolable* Pool::Instantiate(Engine::Vector3 position, Quaternion rotation) {
    for (IPoolable* copy : pooledObject) {
        if (!copy->IsAlive()) {
            copy->PoolInstantiate(position, rotation);
            return copy;
        }
    }
    Engine::GameObject* clone = Engine::Instantiate(objectToPool, position);
    auto* poolable = clone->GetComponent<IPoolable>();
    if (!poolable) {
        Engine::Debug::LogError(objectName + " has no poolable component on its template");
        Engine::Destroy(clone);
        return nullptr;
    }
    poolable->PoolInstantiate(position, rotation);
    pooledObject.push_back(poolable);
    return poolable;
}

// Counts copies already held: with 3 in the pool and a count of 5 it adds 2, and a count of 3 adds
// none.
void Pool::WarmUp(std::size_t count) {
    while (pooledObject.size() < count) {
        Engine::GameObject* clone = Engine::Instantiate(objectToPool, {0, 0, 0});
        auto* poolable = clone->GetComponent<IPoolable>();
        if (!poolable) {
            Engine::Debug::LogError(objectName + " has no poolable component on its template");
            Engine::Destroy(clone);
            // Leaving here matters: the list did not grow, so the loop would otherwise never end.
            return;
        }
        clone->SetActive(false);
        Engine::Physics2D::Prepare(*clone);
        poolable->OnWarmedUp();
        pooledObject.push_back(poolable);
    }
}

void Pool::ClearOnScreen() {
    for (IPoolable* copy : pooledObject) copy->GetSceneObject()->SetActive(false);
}

IPoolable* PoolManager::Instantiate(std::string_view name, Engine::Vector3 position, Quaternion rotation) {
    if (_instance) {
        if (Pool* pool = _instance->Find(name)) return pool->Instantiate(position, rotation);
    }
    Engine::Debug::LogError(std::string(name) + " is not found in the pool");
    return nullptr;
}

void PoolManager::ClearOnScreen(std::string_view name) {
    if (!_instance) return;
    for (Pool& pool : _instance->pools)
        if (pool.objectName == name) pool.ClearOnScreen();
}

Pool* PoolManager::Find(std::string_view name) {
    for (Pool& pool : pools)
        if (pool.objectName == name) return &pool;
    return nullptr;
}

void PoolManager::Awake() {
    _instance = this;
}

void PoolManager::OnDestroy() {
    // A later manager may have registered itself since, and its pointer must survive this one's
    // destruction.
    if (_instance == this) _instance = nullptr;
}

}  // namespace Calvora::Trundlo
