#pragma once
// A taken coin pops: a ring bursts at the auto and a "+1" drifts up from it, and the HUD's coin
// counter swells for a moment. Pops are a few prepared objects used in turn and moved by hand each
// frame, so a coin costs no allocation.
#include <array>

#include "platform/engine.h"
#include "platform/render.h"

namespace Calvora::Scenes {

class CoinPops : public Engine::Component {
public:
    static constexpr int kPops = 6;
    static constexpr float kSeconds = 0.6f;
    static constexpr float kRise = 1.4f;  // world units the "+1" drifts up

    struct Pop {
        Engine::GameObject* object = nullptr;
        Engine::TextMesh* label = nullptr;
        Engine::SpriteRenderer* ring = nullptr;
        float age = kSeconds;  // done
        Engine::Vector3 from;
    };

    // Settings.
    Engine::GameObject* player = nullptr;
    // The HUD's coin badge, which swells at each coin.
    Engine::GameObject* counter = nullptr;

    // Makes the pop objects; call once when the scene is built.
    void Prepare();

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    int Showing() const;
    float CounterPulse() const { return pulse; }

private:
    void Taken(int coins);
    std::array<Pop, kPops> pops{};
    int next = 0;
    int lastCount = -1;
    float pulse = 0;
    Engine::Subscriptions listening_;
};

}  // namespace Calvora::Scenes
