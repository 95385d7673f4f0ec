#pragma once
// The start countdown: when its panel's animation ends, the run begins.
#include <cstdint>
#include <functional>

#include "platform/engine.h"

namespace Calvora::Trundlo {

enum class CountDownState : std::int32_t { Start = 0, End = 1 };

class CountDown : public Engine::Component {
public:
    using CountDownStateHandler = std::function<void(CountDownState)>;

    static inline Engine::Event<CountDownState> OnCountDownStateChanged;

    // The state change comes first, so every InGame handler has run before any countdown handler.
    void OnCountDown();
    static void ChangeCountDownState(CountDownState countDownState);
    void PlayCountDownSFX() {}
};

}  // namespace Calvora::Trundlo
