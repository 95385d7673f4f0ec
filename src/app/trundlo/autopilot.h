#pragma once
// Plays the game like a good (not perfect) player: it reads where the obstacles, crows and pickups
// are, jumps before a road obstacle, keeps the flying forms clear of what comes, and now and then
// misjudges, so runs end in crashes.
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

    // The pools it watches and their copies' renderers, found once per scene rather than every frame.
    struct Watched {
        Trundlo::Pool* pool;
        bool overhead, wanted;
        std::vector<const Engine::SpriteRenderer*> renderers;  // by copy; null: look each time
    };
    void Watch(Trundlo::PoolManager& pools);
    void Gather();
    // The first drawn renderer in the auto's tree: its body's.
    const Engine::SpriteRenderer* AutoRenderer(const Engine::GameObject& autoObject);
    void Grounded(float speed);
    void Flying(float speed, bool flaps);
    bool Misjudge();
    void Tap();
    void Press();
    void Release();
    // Free height of the lane at y over the next stretch of road, by the boxes in view.
    float Clearance(float y, float from, float to) const;

    std::mt19937 rng_;
    double skill_;
    std::vector<Box> boxes_;
    // The pool manager watched; a new scene's may sit where the old one's was.
    const Trundlo::PoolManager* watching_ = nullptr;
    std::weak_ptr<const int> watchingLife_;
    std::vector<Watched> watched_;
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
