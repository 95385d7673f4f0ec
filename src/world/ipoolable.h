#pragma once
// The interface of every pooled world component. A pooled copy is never destroyed: deactivating it
// hands it back to its pool, which reactivates it for the next request.
#include "platform/engine.h"

namespace Calvora::Trundlo {

// A rotation handed to pooled copies. The world is flat and no pooled component turns itself at
// placement, so callers pass the identity; it is carried so placement calls read like the engine's.
struct Quaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;
    static constexpr Quaternion Identity() { return {}; }
    friend bool operator==(Quaternion a, Quaternion b) = default;
};

class IPoolable {
public:
    virtual ~IPoolable() = default;

    // Places the object at (position.x, position.y, 0) and activates it.
    virtual void PoolInstantiate(Engine::Vector3 position, Quaternion rotation) = 0;
    // Deactivates the object, which makes it available to its pool again.
    virtual void PoolDestroy() = 0;
    // The object's own active flag, not counting its parents.
    virtual bool IsAlive() const = 0;
    virtual Engine::GameObject* GetSceneObject() const = 0;
    // The copy was made ahead of play and put away: what it can prepare now costs nothing later.
    virtual void OnWarmedUp() {}
};

}  // namespace Calvora::Trundlo
