#include "trundlo/autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "player/player.h"
#include "world/pool_manager.h"
#include "world/pooled_component.h"

namespace Calvora::App {

namespace {
using Calvora::Trundlo::Player;
using PS = Player::PlayerState;

struct ThreatPool {
    const char* name;
    bool overhead;
    bool wanted;
};
// The names are looked up in the scene's pool manager, and one it does not know is skipped. Order
// matters little: Grounded picks by distance and Flying by lane score.
constexpr ThreatPool kPools[] = {
    {"Barricade", false, false},    {"BrokenPipe", false, false}, {"Bull", false, false},
    {"Dog", false, false},          {"ManHole", false, false},    {"Police", false, false},
    {"TarDrum", false, false},      {"BannerBoard", true, false}, {"DirectionBoard", true, false},
    {"ElectricBoard", true, false}, {"Crow", false, false},       {"PowerUp", false, true},
};

// The heights a flying form chooses between, low to high: -2.6 stepped by 0.4 up to 3.6, each
// step rounded as a float.
constexpr std::size_t LaneCount() {
    std::size_t n = 0;
    for (float lane = -2.6f; lane <= 3.6f; lane += 0.4f) ++n;
    return n;
}
constexpr std::array<float, LaneCount()> kLanes = [] {
    std::array<float, LaneCount()> lanes{};
    std::size_t i = 0;
    for (float lane = -2.6f; lane <= 3.6f; lane += 0.4f) lanes[i++] = lane;
    return lanes;
}();

bool SpriteBox(const Engine::SpriteRenderer* renderer, Engine::Vector2& min, Engine::Vector2& max) {
    if (!renderer) return false;
    const Engine::Bounds b = renderer->Bounds();
    min = {b.Min().x, b.Min().y};
    max = {b.Max().x, b.Max().y};
    return b.size.x > 0;
}
}  // namespace

namespace {
// Its own stream, apart from the game's random sources, spread well even for neighbouring seeds.
std::mt19937 PilotStream(std::uint32_t seed) {
    std::seed_seq seq{seed, 0x7a11c0deu};
    return std::mt19937(seq);
}
}  // namespace

Autopilot::Autopilot(std::uint32_t seed, double skill) : rng_(PilotStream(seed)), skill_(skill) {}

// The draw lies in [0, 1), so skill 1 never misjudges and skill 0.9 does so about one time in ten.
// Every call advances the generator, so adding one changes all later choices for a seed.
bool Autopilot::Misjudge() {
    return std::uniform_real_distribution<double>(0, 1)(rng_) > skill_;
}

// Sends only the press; the next Think lifts it and decides nothing else, so taps come at most
// every second call. A tap is dropped while another is pending or a press is held.
void Autopilot::Tap() {
    if (tapPending_ || holding_) return;
    const Engine::Vector2 view = Engine::UI::ViewSize();
    Engine::UI::InjectPointerDown(view.x / 2, view.y / 2);
    tapPending_ = true;
    ++taps_;
}

void Autopilot::Press() {
    if (holding_) return;
    const Engine::Vector2 view = Engine::UI::ViewSize();
    Engine::UI::InjectPointerDown(view.x / 2, view.y / 2);
    holding_ = true;
}

void Autopilot::Release() {
    if (!holding_) return;
    const Engine::Vector2 view = Engine::UI::ViewSize();
    Engine::UI::InjectPointerUp(view.x / 2, view.y / 2);
    holding_ = false;
}

void Autopilot::Watch(Trundlo::PoolManager& pools) {
    watching_ = &pools;
    watchingLife_ = pools.Life();
    watchedPools_.clear();
    for (const ThreatPool& tp : kPools)
        if (const Trundlo::Pool* pool = pools.Find(tp.name))
            watchedPools_.push_back({pool, tp.overhead, tp.wanted, 0});
    ListCopies();
}

void Autopilot::ListCopies() {
    watched_.clear();
    liveListed_ = false;
    for (WatchedPool& w : watchedPools_) {
        w.copies = w.pool->pooledObject.size();
        for (const Trundlo::IPoolable* copy : w.pool->pooledObject) {
            if (!copy) continue;
            const auto* pooled = dynamic_cast<const Trundlo::PooledComponent*>(copy);
            watched_.push_back(
                {copy, pooled ? &pooled->gameObject() : nullptr, nullptr, w.overhead, w.wanted});
        }
    }
}

void Autopilot::Gather() {
    boxes_.clear();
    auto* pools = Trundlo::PoolManager::_instance;
    if (!pools) return;
    if (pools != watching_ || watchingLife_.expired()) Watch(*pools);
    // The versions are the whole scene's; any object answers for them.
    const Engine::GameObject& anchor = pools->gameObject();
    if (const std::uint64_t shape = anchor.ShapeVersion(); shape != checkedShape_) {
        checkedShape_ = shape;
        for (const WatchedPool& w : watchedPools_)
            if (w.pool->pooledObject.size() != w.copies) {
                ListCopies();
                break;
            }
    }
    if (const std::uint64_t hierarchy = anchor.HierarchyVersion();
        !liveListed_ || hierarchy != liveHierarchy_) {
        liveHierarchy_ = hierarchy;
        liveListed_ = true;
        live_.clear();
        for (Watched& w : watched_)
            if (!w.object || w.object->ActiveSelf()) live_.push_back(&w);
    }
    for (Watched* listed : live_) {
        Watched& w = *listed;
        const Engine::GameObject* object = w.object;
        if (!object && !w.copy->IsAlive()) continue;
        if (!object && !(object = w.copy->GetSceneObject())) continue;
        // A renderer on the copy itself stays its first one for the scene's life.
        const Engine::SpriteRenderer* renderer = w.renderer;
        if (!renderer) {
            renderer = object->GetComponentInChildren<Engine::SpriteRenderer>();
            if (renderer && &renderer->gameObject() == object) w.renderer = renderer;
        }
        Engine::Vector2 min, max;
        if (!SpriteBox(renderer, min, max)) continue;
        boxes_.push_back({min.x, max.x, min.y, max.y, w.overhead, w.wanted, object});
    }
}

// The first renderer anywhere in the auto's tree, drawn or not, is found once: while its object is
// active no search for a drawn one could find another before it.
const Engine::SpriteRenderer* Autopilot::AutoRenderer(const Engine::GameObject& autoObject) {
    if (&autoObject != auto_ || autoLife_.expired()) {
        auto_ = &autoObject;
        autoLife_ = autoObject.Life();
        autoFirstRenderer_ = autoObject.GetComponentInChildren<Engine::SpriteRenderer>(true);
    }
    if (autoFirstRenderer_ && autoFirstRenderer_->gameObject().ActiveInHierarchy()) return autoFirstRenderer_;
    return autoObject.GetComponentInChildren<Engine::SpriteRenderer>();
}

void Autopilot::Think() {
    if (tapPending_) {
        const Engine::Vector2 view = Engine::UI::ViewSize();
        Engine::UI::InjectPointerUp(view.x / 2, view.y / 2);
        tapPending_ = false;
        return;
    }
    Player* player = Player::_instance;
    auto* game = Trundlo::GameController::_instance;
    if (!player || !game || !Trundlo::DataManager::HasRun()) return;
    if (game != game_) {  // a new run: a fresh mind
        game_ = game;
        runStart_ = Engine::Time::GameTime();
    }
    if (game->currentGameState != Trundlo::GameState::InGame || player->IsPlayerDead()) {
        Release();
        return;
    }
    if (!SpriteBox(AutoRenderer(player->gameObject()), autoMin_, autoMax_)) return;
    Gather();
    const float speed = Trundlo::DataManager::Current().LevelSpeed();
    switch (player->playerState) {
        case PS::Bird:
            Flying(speed, true);
            break;
        case PS::Rocket:
        case PS::Jet:
            Flying(speed, false);
            break;
        case PS::Idle:
        case PS::Dead:
            Release();
            break;
        default:
            Grounded(speed);
            break;
    }
}

// Treats the jump as a parabola, works out when the auto is high enough, and taps so that this
// period covers the time the obstacle is underneath. A press left over from flying is lifted
// first, and nothing is planned in the air.
void Autopilot::Grounded(float speed) {
    Release();
    Player* player = Player::_instance;
    if (!player->isGrounded || speed <= 0) return;
    auto* body = player->gameObject().GetComponent<Engine::Rigidbody2D>();
    const float gravity = std::abs(Engine::Physics2D::Gravity().y) * (body ? body->GravityScale() : 5);
    const float v0 = static_cast<float>(player->jumpHeight) * (body ? body->GravityScale() : 5) / 3;
    const float ground = autoMin_.y;
    const float dt = 1.0f / 60;

    // The nearest thing ahead that a jump must handle.
    const Box* next = nullptr;
    for (const Box& b : boxes_) {
        if (b.right < autoMin_.x || b.overhead) continue;
        if (b.wanted && b.bottom <= autoMax_.y) continue;  // taken on the road anyway
        if (!next || b.left < next->left) next = &b;
    }
    if (!next) return;

    const float height = next->wanted ? next->bottom - ground + 0.3f : next->top - ground + 0.25f;
    // Solves v0*t - gravity*t*t/2 = height for the times the auto rises past and falls back
    // through that height. With v0 15, gravity 50 and height 1.25, disc is 100, so t1 is 0.1 s and
    // t2 is 0.5 s.
    const float disc = v0 * v0 - 2 * gravity * height;
    if (disc <= 0) return;  // out of reach
    const float t1 = (v0 - std::sqrt(disc)) / gravity, t2 = (v0 + std::sqrt(disc)) / gravity;
    // Seconds until the auto's front meets the box and until its back has passed it, counting the
    // frame the tap takes to arrive.
    const float ta = (next->left - autoMax_.x) / speed - 2 * dt;
    const float tb = (next->right - autoMin_.x) / speed - 2 * dt;
    const float window = t2 - t1, span = tb - ta;
    // Both cases centre the time above the height on the contact time when it is long enough. With
    // t1 0.1, window 0.4, ta 0.3 and span 0.2, jumpAt is 0.1: high enough from 0.2 to 0.6, in
    // contact from 0.3 to 0.5. If the window is too short, an obstacle jump still reaches its
    // height as the front arrives.
    float jumpAt =
        next->wanted ? ta - (t1 + window / 2) + span / 2 : ta - t1 - std::max(0.0f, window - span) / 2;

    // The error is drawn once and kept while this obstacle stays the nearest; a fresh draw each
    // frame would blur into noise. Negative shifts jump early, positive ones late.
    if (next->id != judged_ && !next->wanted) {
        judged_ = next->id;
        judgementShift_ = Misjudge() ? std::uniform_real_distribution<float>(-0.35f, 0.3f)(rng_) : 0;
    }
    if (!next->wanted) jumpAt += judgementShift_;
    if (jumpAt > 0) return;
    // A board overhead during the jump would be hit: let the road obstacle wait for a better moment
    // only when the board is what comes first.
    for (const Box& b : boxes_)
        if (b.overhead && b.left < autoMax_.x + speed * t2 && b.right > autoMin_.x && b.left < next->left)
            return;
    Tap();
}

void Autopilot::Flying(float speed, bool flaps) {
    Player* player = Player::_instance;
    auto* body = player->gameObject().GetComponent<Engine::Rigidbody2D>();
    const float y = (autoMin_.y + autoMax_.y) / 2;
    const float vy = body ? body->Velocity().y : 0;
    const float look = std::max(speed, 8.0f) * 1.2f;

    // The lane with the most room over the next second, preferring where the auto already is.
    const float from = autoMin_.x - 0.5f, to = autoMax_.x + look;
    const float half = (autoMax_.y - autoMin_.y) / 2;
    ahead_.clear();
    for (const Box& b : boxes_)
        if (!b.wanted && !(b.right < from) && !(b.left > to)) ahead_.push_back(b);
    // The best score, and the lowest lane that has it. A lane scores at most what a free one at its
    // distance would, so lanes are scored outwards from the auto, each way only while one could
    // still win: the same lane wins as when all are scored.
    const auto distanceScore = [y](float lane) { return std::abs(lane - y) * 0.5f; };
    float bestScore = -1e9f;
    std::size_t best = kLanes.size();
    const auto couldWin = [&](std::size_t i) {
        const float most = 1.5f * 4 - distanceScore(kLanes[i]);
        return most > bestScore || (most == bestScore && best != kLanes.size() && i < best);
    };
    const auto score = [&](std::size_t i) {
        const float clear = Clearance(kLanes[i], half, ahead_);
        const float points = std::min(clear, 1.5f) * 4 - distanceScore(kLanes[i]);
        if (points > bestScore || (points == bestScore && best != kLanes.size() && i < best)) {
            bestScore = points;
            best = i;
        }
    };
    const auto above =
        static_cast<std::size_t>(std::lower_bound(kLanes.begin(), kLanes.end(), y) - kLanes.begin());
    for (std::size_t i = above; i < kLanes.size() && couldWin(i); ++i) score(i);
    for (std::size_t i = above; i-- > 0 && couldWin(i);) score(i);
    float bestY = best != kLanes.size() ? kLanes[best] : y;
    for (const Box& b : boxes_)
        if (b.wanted && b.left < autoMax_.x + look && b.right > autoMin_.x) bestY = (b.bottom + b.top) / 2;
    if (Misjudge() && std::uniform_real_distribution<double>(0, 1)(rng_) < 0.02) bestY -= 1.5f;

    const float predicted = y + vy * 0.15f;
    if (flaps) {
        Release();
        if (predicted < bestY && vy < 2) Tap();
        return;
    }
    if (predicted < bestY)
        Press();
    else
        Release();
}

}  // namespace Calvora::App
