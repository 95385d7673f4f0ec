#pragma once
// Plays the game like a good (not perfect) player: it reads where the obstacles, crows and pickups
// are, jumps before a road obstacle, keeps the flying forms clear of what comes, and now and then
// misjudges, so runs end in crashes.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/math.h"

namespace Engine {
class GameObject;
class SpriteRenderer;
}  // namespace Engine
namespace Calvora::Trundlo {
class IPoolable;
struct Pool;
class PoolManager;
}  // namespace Calvora::Trundlo

namespace Calvora::App {

class Autopilot {
public:
    // skill: 0 (misjudges often) to 1 (never misjudges).
    Autopilot(std::uint32_t seed, double skill);

    // Decides this frame's input; it reaches the game in the next frame.
    void Think();

    int Taps() const { return taps_; }

private:
    struct Box {
        float left, right, bottom, top;
        bool overhead;   // hangs above the road; drive under it, don't jump into it
        bool wanted;     // a pickup: worth touching
        const void* id;  // the object, so each obstacle is judged once
    };

    // The pools it watches, found once per scene, and how many copies each had when listed.
    struct WatchedPool {
        const Trundlo::Pool* pool;
        bool overhead, wanted;
        std::size_t copies;
    };
    // Every copy of the watched pools, in pool then copy order (the order boxes are read in),
    // listed again only when a pool has grown.
    struct Watched {
        const Trundlo::IPoolable* copy;
        const Engine::GameObject* object;        // a pooled component's: alive exactly while active
        const Engine::SpriteRenderer* renderer;  // null: look each time
        bool overhead, wanted;
    };
    void Watch(Trundlo::PoolManager& pools);
    void ListCopies();
    void Gather();
    // The first drawn renderer in the auto's tree: its body's.
    const Engine::SpriteRenderer* AutoRenderer(const Engine::GameObject& autoObject);
    void Grounded(float speed);
    void Flying(float speed, bool flaps);
    bool Misjudge();
    void Tap();
    void Press();
    void Release();
    // Free height of the lane at y for an auto 2 × half high, by the boxes ahead.
    static float Clearance(float y, float half, const std::vector<Box>& ahead) {
        float clearance = 10;
        for (const Box& b : ahead) {
            const float bottom = y - half, top = y + half;
            if (top < b.bottom)
                clearance = std::min(clearance, b.bottom - top);
            else if (bottom > b.top)
                clearance = std::min(clearance, bottom - b.top);
            else
                clearance = -1;
        }
        return clearance;
    }

    std::mt19937 rng_;
    double skill_;
    std::vector<Box> boxes_;
    std::vector<Box> ahead_;  // of boxes_, the ones in the stretch a flying form looks at
    // The pool manager watched; a new scene's may sit where the old one's was.
    const Trundlo::PoolManager* watching_ = nullptr;
    std::weak_ptr<const int> watchingLife_;
    std::vector<WatchedPool> watchedPools_;
    std::vector<Watched> watched_;
    // The shape version when the pools were last checked for growth: a pool grows only by cloning,
    // which adds objects, so while it stands none has grown.
    std::uint64_t checkedShape_ = 0;
    // Of watched_, the copies that could be live (active, or of unknown kind), and the hierarchy
    // version they were picked at: while it stands, no copy was switched on or off.
    std::vector<Watched*> live_;
    std::uint64_t liveHierarchy_ = 0;
    bool liveListed_ = false;
    // The auto watched, and the first renderer in its tree, drawn or not.
    const Engine::GameObject* auto_ = nullptr;
    std::weak_ptr<const int> autoLife_;
    const Engine::SpriteRenderer* autoFirstRenderer_ = nullptr;
    Engine::Vector2 autoMin_, autoMax_;
    bool holding_ = false;
    bool tapPending_ = false;
    int taps_ = 0;
    // The obstacle being handled, so each gets one judgement.
    const void* judged_ = nullptr;
    float judgementShift_ = 0;
    // The run being played and when it began, in game time.
    const void* game_ = nullptr;
    double runStart_ = 0;
};

}  // namespace Calvora::App
