#pragma once
// Named pools of world objects. Spawning code asks for a copy by pool name; a pool reuses its first
// inactive copy and clones its template only when every copy is in use.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "world/ipoolable.h"

namespace Calvora::Trundlo {

struct Pool {
    // Settings.
    std::string objectName;
    Engine::Prefab objectToPool;
    // Every copy made, in creation order; grows, never shrinks.
    std::vector<IPoolable*> pooledObject;

    // Reuses the lowest-index inactive copy, else clones the template. None when the template
    // carries no poolable component.
    IPoolable* Instantiate(Engine::Vector3 position, Quaternion rotation);
    void ClearOnScreen();
    // Copies live as long as the scene; there is nothing to release early.
    void DestroyAll() {}
    const std::string& ObjectName() const { return objectName; }
    // Makes inactive copies until the pool holds count, so play starts with the copies it will
    // need; they are not placed, and wake when first handed out (the physics world makes room for
    // their bodies now, so that first wake allocates nothing).
    void WarmUp(std::size_t count);
};

class PoolManager : public Engine::Component {
public:
    // Settings.
    std::vector<Pool> pools;
    // State.
    static inline PoolManager* _instance = nullptr;

    // A copy from the first pool of that name, placed at position; none (after an error log) when
    // no pool has the name, and every caller then skips its spawn.
    static IPoolable* Instantiate(std::string_view name, Engine::Vector3 position,
                                  Quaternion rotation = Quaternion::Identity());
    // Deactivates every copy of every pool of that name.
    static void ClearOnScreen(std::string_view name);

    // The pool of that name, for scene set-up and inspection; none when absent.
    Pool* Find(std::string_view name);

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace Calvora::Trundlo
