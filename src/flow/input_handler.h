#pragma once
// Turns touches on the playing area into tap, hold and release events. The menu manager's pause
// flag silences all three.
#include <functional>

#include "platform/engine.h"

namespace Calvora::Trundlo {

class InputHandler : public Engine::Component {
public:
    using TapAction = std::function<void()>;
    using TapHoldAction = std::function<void()>;
    using TapHoldReleaseAction = std::function<void()>;

    bool isPointerDown = false;

    static inline Engine::Event<> OnTapAction;
    static inline Engine::Event<> OnTapHoldAction;
    static inline Engine::Event<> OnTapReleaseHoldAction;

    void OnTap();
    void OnTapHold();
    void OnPointerDown(const Engine::PointerEventData& event) override;
    void OnPointerUp(const Engine::PointerEventData& event) override;
    // A pointer lifted while the area was off (paused) never reached it: the hold ends here.
    void OnEnable() override;
    void Update() override;
};

}  // namespace Calvora::Trundlo
