/*
 * Connects the menu's buttons and the bridge's events to handlers while the component is enabled,
 * and disconnects both when it is disabled. A click usually ends in a bridge call whose outcome
 * comes back later as an event, and the event's handler then changes texts, list rows or a popup.
 * Login button visibility is read from the wallet session each time, not remembered here. Shop
 * rows are kept by item id and updated in place, while leaderboard rows are thrown away and built
 * again for each answer.
 */
#include "bridge/keld_bridge_ui.h"

#include <algorithm>

#include "bridge/catalog_item_ui.h"
#include "bridge/keld_bridge.h"
#include "bridge/leaderboard_item_ui.h"
#include "platform/audio.h"
#include "platform/webview.h"
#include "screens/settings_popup.h"
#include "wallet/zinnets.h"
#include "wallet/zinnets_session.h"
#include "wallet/zinnets_web_view.h"

namespace Calvora {

namespace {
using Engine::Popups::Transition;
// How long a notice or a purchase result stays up before it hides itself.
constexpr float kMessageSeconds = 1.0f;
constexpr const char* kWalletSiteFailed = "The wallet site cannot be opened";

void Send(const std::string& event) {
    Engine::Navigation::SendGameEvent(event);
}
}  // namespace

// OnDisable walks this list to unhook clicks, so a button wired in OnEnable must also be listed
// here. One left out would keep its listener and run its handler twice per click after the next
// enable. Entries may be null.
std::vector<Engine::UI::Button*> KeldBridgeUI::Buttons() const {
    return {guestLoginButton, loginButton,     playButton,    keldLinkButton,
            logoutButton,     howToPlayButton, settingsButton};
}

void KeldBridgeUI::OnEnable() {
    if (guestLoginButton) guestLoginButton->onClick.AddListener([this] { GuestLogin(); });
    if (loginButton) loginButton->onClick.AddListener([this] { ZinnetsLogin(); });
    if (playButton) playButton->onClick.AddListener([this] { StartGame(); });
    if (keldLinkButton) keldLinkButton->onClick.AddListener([this] { OpenWalletSite(); });
    if (logoutButton) logoutButton->onClick.AddListener([this] { Logout(); });
    if (howToPlayButton) howToPlayButton->onClick.AddListener([this] { HowToPlay(); });
    if (settingsButton) settingsButton->onClick.AddListener([] { Trundlo::ShowSettings(); });
    // No events arrive while the component is disabled, so the login state may have changed since;
    // the buttons are set from the session now.
    UpdateLoginButtons();

    // Each subscription is gathered in listening_, so that the single Release in OnDisable ends
    // them all. The handlers capture this and must not outlast the enabled state.
    listening_ += KeldBridge::OnMessageUpdate.Subscribe(
        [this](const std::string& m, bool e) { KeldBridge_OnMessageUpdate(m, e); });
    listening_ += KeldBridge::OnLoginStatusChanged.Subscribe(
        [this](LoginStatus s) { KeldBridge_OnLoginStatusChanged(s); });
    listening_ += KeldBridge::OnLogin.Subscribe(
        [this](bool first, bool guest, const std::shared_ptr<ZinnetsSDK::User>& u) {
            KeldBridge_OnLogin(first, guest, u);
        });
    listening_ +=
        KeldBridge::OnBalanceUpdated.Subscribe([this](std::int64_t b) { KeldBridge_OnBalanceUpdated(b); });
    listening_ += KeldBridge::OnCatalogUpdated.Subscribe(
        [this](const std::vector<Engine::Backend::CatalogRecord>& items) {
            KeldBridge_OnCatalogUpdated(items);
        });
    listening_ += KeldBridge::OnPurchaseStatusChanged.Subscribe(
        [this](PurchaseStatus s) { KeldBridge_OnPurchaseStatusChanged(s); });
    listening_ += KeldBridge::OnLeaderboardHandlerStatusChanged.Subscribe(
        [this](const Engine::Backend::LeaderboardReply& r) {
            KeldBridge_OnLeaderboardHandlerStatusChanged(r);
        });
    listening_ += KeldBridge::OnGameOver.Subscribe(
        [this](const std::string& score, bool used, Callback home, Callback zinnets, Callback ads) {
            KeldBridge_OnGameOver(score, used, std::move(home), std::move(zinnets), std::move(ads));
        });
}

void KeldBridgeUI::OnDisable() {
    for (Engine::UI::Button* button : Buttons())
        if (button) button->onClick.RemoveAllListeners();
    listening_.Release();
}

// --- Buttons --------------------------------------------------------------------------------------

void KeldBridgeUI::GuestLogin() {
    KeldBridge::ZinnetsLogin(true);
}

void KeldBridgeUI::ZinnetsLogin() {
    KeldBridge::ZinnetsLogin(false);
}

void KeldBridgeUI::StartGame() {
    Send("StartGame");
    Engine::SceneManager::LoadScene("Game");
}

void KeldBridgeUI::HowToPlay() {
    Engine::Popups::Popup popup = Engine::Popups::Get("HowToPlay");
    if (popup.IsValid()) popup.Show(Transition::Animated);
}

void KeldBridgeUI::OpenWalletSite() {
    const std::string site = ZinnetsSDK::Zinnets::ZINNETS_URL();
    // An empty address is reported at once, before either way of opening it is tried.
    if (site.empty()) {
        Engine::Debug::LogWarning("No wallet site is configured");
        KeldBridge_OnMessageUpdate(kWalletSiteFailed, true);
        return;
    }
    if (Engine::Web::OpenInSystemBrowser(site)) return;
    // No system browser: the game's own web view shows the site instead.
    if (Engine::Web::CurrentBackend()) {
        ZinnetsSDK::ZinnetsWebView::OpenURL(site);
        return;
    }
    KeldBridge_OnMessageUpdate(kWalletSiteFailed, true);
}

void KeldBridgeUI::UpdateLoginButtons() {
    const ZinnetsSDK::ZinnetsSession session;
    // Logged out, both login buttons show. An authorized guest session hides the guest button but
    // keeps the other, so a guest can still move to a wallet login. An authorized wallet user sees
    // neither.
    const bool loggedIn = session.IsAuthorized();
    if (guestLoginButton) guestLoginButton->gameObject().SetActive(!loggedIn);
    if (loginButton) loginButton->gameObject().SetActive(!loggedIn || session.IsGuestSession());
}

void KeldBridgeUI::Logout() {
    // A wallet user is logged out at once. A guest has to confirm first, and if the popup cannot
    // be had, the guest stays logged in.
    if (!KeldBridge::IsGuest()) {
        KeldBridge::ZinnetsLogout();
        UpdateLoginButtons();
        Send("OnLogout");
        return;
    }
    Engine::Popups::Popup popup = Engine::Popups::Get("YesAndNo");
    if (!popup.IsValid()) return;
    popup.SetLabels({"Guest Mode", "You will lose all your Zinnets, when you logout. Proceed?"});
    popup.SetButtonLabels({"Logout", "Cancel"});
    // Both callbacks hold their own copy of the popup handle, because the local one is gone by the
    // time a button is pressed. The logout runs before UpdateLoginButtons, which reads the session
    // it ends.
    popup.SetButtonCallbacks({[this, popup]() mutable {
                                  KeldBridge::ZinnetsLogout();
                                  UpdateLoginButtons();
                                  Send("OnLogout");
                                  popup.Hide();
                              },
                              [popup]() mutable { popup.Hide(); }});
    popup.Show(Transition::Animated);
}

// --- Bridge events --------------------------------------------------------------------------------

void KeldBridgeUI::KeldBridge_OnMessageUpdate(const std::string& message, bool) {
    Engine::Popups::Popup popup = Engine::Popups::Get("Notification");
    if (!popup.IsValid()) return;
    popup.SetLabels({"Notification", message});
    popup.SetAutoHide(kMessageSeconds);
    popup.Show(Transition::Instant);
}

void KeldBridgeUI::KeldBridge_OnLoginStatusChanged(LoginStatus loginStatus) {
    Engine::Debug::Log("LoginStatus: " + std::string(LoginStatusName(loginStatus)));
    if (loginStatus == LoginStatus::Fail) {
        UpdateLoginButtons();
        Send("OnLoginFailed");
    }
}

void KeldBridgeUI::KeldBridge_OnLogin(bool isFirstTime, bool isGuest,
                                      const std::shared_ptr<ZinnetsSDK::User>&) {
    if (usernameText) {
        const auto user = KeldBridge::CurrentUser();
        // Guests get a fixed name. For others the name comes from the bridge's current user, and
        // is empty if there is none.
        usernameText->text = isGuest ? "Guest" : (user ? user->displayName : std::string());
    }
    UpdateLoginButtons();
    Send(isFirstTime ? "OnGuestLogin" : "OnLogin");
}

void KeldBridgeUI::KeldBridge_OnBalanceUpdated(std::int64_t balance) {
    // A balance of -1 marks a refresh under way: only the text changes and the shop rows wait for
    // the real number. Zero is an ordinary balance.
    if (balance == -1) {
        if (balanceText) balanceText->text = "Refreshing...";
        return;
    }
    if (balanceText) balanceText->text = std::to_string(balance);
    RefreshCatalogItems();
}

// Adds or updates rows but removes none. With rows for A and B, a catalog of B and C updates B,
// adds C and leaves A in place.
void KeldBridgeUI::KeldBridge_OnCatalogUpdated(const std::vector<Engine::Backend::CatalogRecord>& items) {
    for (const Engine::Backend::CatalogRecord& item : items) {
        if (auto row = catalogItemsUI.find(item.itemId); row != catalogItemsUI.end()) {
            row->second->SetCatalogItem(item);
            continue;
        }
        // Skips only the creation of a row; later items that already have one are still updated.
        if (!shopContentTransform) continue;
        Engine::GameObject* copy =
            Engine::Instantiate(catalogItemTemplate, shopContentTransform->Position(), shopContentTransform);
        auto* row = copy->GetComponent<CatalogItemUI>();
        if (!row) continue;
        row->SetCatalogItem(item);
        catalogItemsUI.emplace(item.itemId, row);
    }
}

void KeldBridgeUI::KeldBridge_OnPurchaseStatusChanged(PurchaseStatus status) {
    // A row whose purchase began or ended shows it.
    RefreshCatalogItems();
    switch (status) {
        case PurchaseStatus::Begin:
            // The handle is kept in a member so that the later Success or Fail rewrites this same
            // popup. Only the result sets an auto-hide time.
            purchasePopup = Engine::Popups::Get("Notification");
            purchasePopup.SetLabels({"Purchase", "Begin"});
            purchasePopup.Show(Transition::Instant);
            break;
        case PurchaseStatus::Success:
        case PurchaseStatus::Fail:
            purchasePopup.SetLabels({"Purchase", status == PurchaseStatus::Success ? "Success" : "Fail"});
            Engine::Audio::Play(status == PurchaseStatus::Success ? "PurchaseSuccess" : "PurchaseFail");
            purchasePopup.SetAutoHide(kMessageSeconds);
            purchasePopup.Show(Transition::Instant);
            break;
        case PurchaseStatus::None:
            break;
    }
}

void KeldBridgeUI::KeldBridge_OnLeaderboardHandlerStatusChanged(
    const Engine::Backend::LeaderboardReply& result) {
    if (!leaderboardContentTransform) return;
    // Each answer is the whole board: its rows replace the ones shown.
    ClearLeaderboardRows();
    std::size_t count = result.leaderboard.size();
    // Zero or less means no limit, and testing the sign first keeps a negative setting from
    // turning into a huge unsigned one. With a limit of 10, an answer of 25 rows shows 10 and an
    // answer of 3 shows 3.
    if (leaderboardRowsShown > 0) count = std::min(count, static_cast<std::size_t>(leaderboardRowsShown));
    for (std::size_t i = 0; i < count; ++i) {
        const Engine::Backend::LeaderboardRow& row = result.leaderboard[i];
        Engine::GameObject* copy = Engine::Instantiate(
            leaderboardItemTemplate, leaderboardContentTransform->Position(), leaderboardContentTransform);
        Engine::Debug::Log("Display Name" + row.displayName);
        if (auto* item = copy->GetComponent<LeaderboardItemUI>()) {
            // The rank is the row's place in the answer, counted from 1, so the answer's order
            // decides it.
            item->SetLeaderBoardItem(static_cast<int>(i) + 1, row.displayName, std::to_string(row.statValue));
            item->SetVerified(row.verified);
        }
    }
    if (leaderboardEmptyText) leaderboardEmptyText->gameObject().SetActive(count == 0);
}

void KeldBridgeUI::ClearLeaderboardRows() {
    // Callers check that leaderboardContentTransform is set. The children are held in a local
    // vector, so the loop does not depend on the live list while objects are being destroyed.
    const std::vector<Engine::GameObject*> children = leaderboardContentTransform->Children();
    for (Engine::GameObject* child : children) {
        Engine::Debug::Log("Destroying");
        // Out of the list's layout now; the object itself goes at the end of the frame.
        child->SetActive(false);
        Engine::Destroy(child);
    }
}

void KeldBridgeUI::KeldBridge_OnGameOver(const std::string& scoreText, bool hasUsedSavedLife,
                                         Callback homeCallBack, Callback continueWithZinnets,
                                         Callback continueWithAds) {
    gameOverPopup = Engine::Popups::Get("GameOver");
    // Without a popup the three callbacks are dropped and none of them is called.
    if (!gameOverPopup.IsValid()) return;
    gameOverPopup.SetImageActive(1, !hasUsedSavedLife);
    gameOverPopup.SetLabels({"Game Over", scoreText});
    // The order fixes the button indexes: 0 goes home, 1 pays with Zinnets, 2 continues with ads.
    // The Button(1) lookup below relies on it.
    gameOverPopup.SetButtonCallbacks(
        {std::move(homeCallBack), std::move(continueWithZinnets), std::move(continueWithAds)});
    if (Engine::UI::Button* pay = gameOverPopup.Button(1))
        pay->interactable = KeldBridge::CanUseZinnetsForLife();
    gameOverPopup.Show(Transition::Animated);
}

void KeldBridgeUI::RefreshCatalogItems() {
    // Gives each row the item it already holds, so that it is set again after a balance or
    // purchase change without a new catalog.
    for (auto& [id, row] : catalogItemsUI) row->SetCatalogItem(row->item);
}

void KeldBridgeUI::DisplayLeaderboard() {
    // The old rows go before the request, so the list stays empty until the answer arrives as an
    // event and fills it.
    if (leaderboardContentTransform) ClearLeaderboardRows();
    KeldBridge::GetLeaderboard();
}

}  // namespace Calvora
