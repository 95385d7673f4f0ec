/*
 * Plays a short effect for a coin taken in play, from the count that DataManager announces as
 * text. Taken compares the new count with the last one and starts the next pop in the ring; Update
 * then moves, fades and hides the running pops and shrinks the counter back. Prepare must run
 * before the first coin, because Taken uses the objects it makes.
 */
#include "scenes/coin_pop.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "world/layer_id.h"

namespace Calvora::Scenes {

namespace {
using namespace Calvora::Trundlo;

constexpr float kPulseSeconds = 0.25f;
constexpr float kPulseGrowth = 0.3f;

// Text that does not start with a number, or a number too large for int, gives -1; "12" gives 12.
int Count(const std::string& text) {
    int value = -1;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}
}  // namespace

void CoinPops::Prepare() {
    for (int i = 0; i < kPops; ++i) {
        Pop& pop = pops[static_cast<std::size_t>(i)];
        pop.object = Engine::CreateObject("CoinPop" + std::to_string(i), &gameObject());
        Engine::GameObject* ring = Engine::CreateObject("Ring", pop.object);
        pop.ring = ring->AddComponent<Engine::SpriteRenderer>(Engine::Sprites::Get("CoinPopRing"));
        pop.ring->sortingOrder = ToInt(SortingOrderID::ForeGround);
        pop.label = pop.object->AddComponent<Engine::TextMesh>();
        pop.label->text = "+1";
        pop.label->characterSize = 0.7f;
        pop.label->bold = true;
        pop.label->color = {1, 0.88f, 0.3f, 1};
        pop.label->sortingOrder = ToInt(SortingOrderID::ForeGround);
        pop.object->SetActive(false);
    }
}

void CoinPops::OnEnable() {
    // The callback holds `this`, so OnDisable must release it before the component goes.
    listening_ +=
        DataManager::OnCoinCollected.Subscribe([this](const std::string& coins) { Taken(Count(coins)); });
}

void CoinPops::OnDisable() {
    listening_.Release();
}

void CoinPops::Taken(int coins) {
    // Only a coin taken in play: the count restored for a continued run pops nothing.
    const bool oneMore = lastCount >= 0 && coins == lastCount + 1;
    // Stored even when nothing pops, so the next coin is compared with the true count: after 5, a
    // jump to 8 shows nothing and 9 pops.
    lastCount = coins;
    if (!oneMore || !player || GameController::CurrentGameState() != GameState::InGame) return;
    Pop& pop = pops[static_cast<std::size_t>(next)];
    // With six pops, a seventh coin within 0.6 seconds restarts the oldest one.
    next = (next + 1) % kPops;
    const Engine::Vector3 at = player->Position();
    pop.from = {at.x + 0.6f, at.y + 0.9f, 0};
    pop.age = 0;
    pop.object->SetPosition(pop.from);
    pop.object->SetActive(true);
    pulse = 1;
}

void CoinPops::Update() {
    // Takes the starting count once a run exists; while it is still -1, Taken shows no pop.
    if (lastCount < 0 && DataManager::HasRun()) lastCount = DataManager::CoinsCollected();
    const float dt = Engine::Time::DeltaTime();
    for (Pop& pop : pops) {
        if (pop.age >= kSeconds) continue;
        pop.age += dt;
        const float t = std::min(1.0f, pop.age / kSeconds);
        // Rises fast and then slows: at half time t * (2 - t) is 0.75, so the label is already
        // 1.05 of its 1.4 units up.
        pop.object->SetPosition({pop.from.x, pop.from.y + kRise * t * (2 - t), 0});
        pop.label->color.a = 1 - t * t;
        // The ring is gone at half time, when the label still has an alpha of 0.75.
        pop.ring->color.a = std::max(0.0f, 1 - 2 * t);
        const float ring = 0.6f + 1.6f * t;
        pop.ring->gameObject().SetLocalScale({ring, ring, 1});
        if (pop.age >= kSeconds) pop.object->SetActive(false);
    }
    if (counter) {
        // The swell falls with the square of the pulse: 1.3 at the start, 1.075 at half.
        const float s = 1 + kPulseGrowth * pulse * pulse;
        counter->SetLocalScale({s, s, 1});
    }
    pulse = std::max(0.0f, pulse - dt / kPulseSeconds);
}

int CoinPops::Showing() const {
    return static_cast<int>(
        std::count_if(pops.begin(), pops.end(), [](const Pop& p) { return p.age < kSeconds; }));
}

}  // namespace Calvora::Scenes
