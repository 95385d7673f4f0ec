/*
 * Puts a leaderboard row's values into its Text components and switches its mark, passing over
 * whichever of the four pointers is null.
 */
#include "bridge/leaderboard_item_ui.h"

namespace Calvora {

void LeaderboardItemUI::SetLeaderBoardItem(int index, const std::string& name, const std::string& score) {
    if (position) position->text = std::to_string(index);
    if (displayName) displayName->text = name;
    if (scoreText) scoreText->text = score;
}

void LeaderboardItemUI::SetVerified(bool verified) {
    if (verifiedMark) verifiedMark->SetActive(verified);
}

}  // namespace Calvora
