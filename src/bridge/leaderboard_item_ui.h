#pragma once
// One row of the leaderboard: place, name, score and, for a score proven by its run's replay, the
// verified mark.
#include <string>

#include "platform/ui.h"

namespace Calvora {

class LeaderboardItemUI : public Engine::Component {
public:
    Engine::UI::Text* position = nullptr;
    Engine::UI::Text* displayName = nullptr;
    Engine::UI::Text* scoreText = nullptr;
    // Shown only beside a verified score.
    Engine::GameObject* verifiedMark = nullptr;

    // index is the 1-based place in the list.
    void SetLeaderBoardItem(int index, const std::string& name, const std::string& score);
    void SetVerified(bool verified);
};

}  // namespace Calvora
