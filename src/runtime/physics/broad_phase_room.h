#pragma once
// Room in Box2D's broad-phase made ahead of play, so that a steady frame never grows its node pool
// or its pair buffer (each grows by a fresh heap block when a new peak is reached).
#include <box2d/box2d.h>

namespace Engine::detail {

// Grows an empty broad-phase to hold `proxies` proxies at once and every pair they could form,
// leaving everything it does afterwards as it would have been: the same proxy ids in the same
// order, the same pairs. Returns false, changing nothing, when it holds proxies.
bool MakeRoom(b2BroadPhase& broadPhase, int proxies);
// The same for the broad-phase of a world.
bool MakeRoom(b2World& world, int proxies);

}  // namespace Engine::detail
