#pragma once
// One row of the leaderboard: place, name and score.
#include <string>

#include "platform/ui.h"

namespace Calvora {

class LeaderboardItemUI : public Engine::Component {
public:
    Engine::UI::Text* position = nullptr;
    Engine::UI::Text* displayName = nullptr;
    Engine::UI::Text* scoreText = nullptr;

    // index is the 1-based place in the list.
    void SetLeaderBoardItem(int index, const std::string& name, const std::string& score);
};

}  // namespace Calvora
