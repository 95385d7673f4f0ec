#pragma once
// The main menu's controller: login, logout, play and how-to-play buttons, the user's name and
// balance, the shop and leaderboard lists, and every popup the bridge causes. It holds no service
// logic: it calls the bridge's static operations and listens to its events.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge_types.h"
#include "platform/backend.h"
#include "platform/popups.h"
#include "platform/ui.h"
#include "wallet/user.h"

namespace Calvora {

class CatalogItemUI;

class KeldBridgeUI : public Engine::Component {
public:
    using Callback = std::function<void()>;

    // Settings.
    Engine::UI::Button* guestLoginButton = nullptr;
    Engine::UI::Button* loginButton = nullptr;
    Engine::UI::Button* logoutButton = nullptr;
    Engine::UI::Button* playButton = nullptr;
    Engine::UI::Button* howToPlayButton = nullptr;
    Engine::UI::Button* keldLinkButton = nullptr;
    Engine::UI::Button* settingsButton = nullptr;
    Engine::UI::Text* usernameText = nullptr;
    Engine::UI::Text* balanceText = nullptr;
    // Templates of a shop row (with a CatalogItemUI) and a leaderboard row (with a LeaderboardItemUI).
    Engine::Prefab catalogItemTemplate;
    Engine::Prefab leaderboardItemTemplate;
    Engine::GameObject* shopContentTransform = nullptr;
    Engine::GameObject* leaderboardContentTransform = nullptr;
    // Shown while the leaderboard has no rows.
    Engine::UI::Text* leaderboardEmptyText = nullptr;
    // The most rows the list has room for; 0: every row of the answer.
    int leaderboardRowsShown = 0;

    // State.
    std::map<std::string, CatalogItemUI*> catalogItemsUI;
    Engine::Popups::Popup purchasePopup;
    Engine::Popups::Popup gameOverPopup;

    void RefreshCatalogItems();
    void DisplayLeaderboard();

    void OnEnable() override;
    void OnDisable() override;

private:
    void GuestLogin();
    void ZinnetsLogin();
    void StartGame();
    void HowToPlay();
    void Logout();
    void OpenWalletSite();
    // Only the login choices that apply: no guest login for a guest, none once a wallet user is in.
    void UpdateLoginButtons();
    void ClearLeaderboardRows();

    void KeldBridge_OnMessageUpdate(const std::string& message, bool isError);
    void KeldBridge_OnLoginStatusChanged(LoginStatus loginStatus);
    void KeldBridge_OnLogin(bool isFirstTime, bool isGuest, const std::shared_ptr<ZinnetsSDK::User>& user);
    void KeldBridge_OnBalanceUpdated(std::int64_t balance);
    void KeldBridge_OnCatalogUpdated(const std::vector<Engine::Backend::CatalogRecord>& items);
    void KeldBridge_OnPurchaseStatusChanged(PurchaseStatus status);
    void KeldBridge_OnLeaderboardHandlerStatusChanged(const Engine::Backend::LeaderboardReply& result);
    void KeldBridge_OnGameOver(const std::string& scoreText, bool hasUsedSavedLife, Callback homeCallBack,
                               Callback continueWithZinnets, Callback continueWithAds);

    std::vector<Engine::UI::Button*> Buttons() const;
    Engine::Subscriptions listening_;
};

}  // namespace Calvora
