#pragma once
// Drives a client the way the frame loop does, bounded so a stuck transfer fails the test instead of
// hanging it.
#include "platform/http.h"

namespace HttpTest {

inline bool Finish(Engine::Http::Client& client, const Engine::Http::ExchangePtr& exchange,
                   int maxRounds = 3000) {
    for (int round = 0; round < maxRounds && !exchange->Done(); ++round) client.Wait(10);
    return exchange->Done();
}

}  // namespace HttpTest
