// Room in Box2D's broad-phase made ahead of play.
#include "runtime/physics/broad_phase_room.h"

#include <vector>

namespace Engine::detail {

namespace {
// Takes the pairs of the filling proxies and drops them.
struct NoPairs {
    void AddPair(void* /*proxyA*/, void* /*proxyB*/) {}
};
}  // namespace

bool MakeRoom(b2BroadPhase& broadPhase, int proxies) {
    if (broadPhase.GetProxyCount() != 0) return false;
    // The tree's node pool hands out ids from a free list, so the ids play gets depend on the order
    // nodes went back to it. Equal boxes make the tree's shape a matter of their count alone, and
    // taken out newest first each one frees its nodes in the reverse of the order they were taken:
    // the free list ends as it was, followed by the new nodes in the order growth adds them.
    const b2AABB box{{0, 0}, {1, 1}};
    std::vector<int> ids;
    ids.reserve(static_cast<std::size_t>(proxies));
    for (int i = 0; i < proxies; ++i) ids.push_back(broadPhase.CreateProxy(box, nullptr));
    // All of them overlap: the pair buffer grows to hold every pair they can form.
    NoPairs none;
    broadPhase.UpdatePairs(&none);
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) broadPhase.DestroyProxy(*id);
    return true;
}

bool MakeRoom(b2World& world, int proxies) {
    // The world hands its contact manager out read-only; the broad-phase in it is the world's own.
    auto& contacts = const_cast<b2ContactManager&>(world.GetContactManager());
    return MakeRoom(contacts.m_broadPhase, proxies);
}

}  // namespace Engine::detail
