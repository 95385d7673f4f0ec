#pragma once
// The one long-lived object joining the game to the wallet, the game backend and the store. Screens
// call its static operations and listen to its static events; they never reach the services.
//
// Start-up chain, each step started by the previous one's answer: backend sign-in, player profile,
// catalog, inventory, wallet login, then user details, balance and the inventory once more.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/bridge_types.h"
#include "flow/seams.h"
#include "platform/backend.h"
#include "platform/engine.h"
#include "platform/money_journal.h"
#include "platform/store.h"
#include "wallet/user.h"

namespace ZinnetsSDK {
struct User;
}

namespace Calvora {

class KeldBridge : public Engine::Component, public Engine::Store::StoreListener {
public:
    using User = ZinnetsSDK::User;
    using Callback = std::function<void()>;
    using CatalogRecord = Engine::Backend::CatalogRecord;
    using InventoryRecord = Engine::Backend::InventoryRecord;
    using PlayerProfileRecord = Engine::Backend::PlayerProfileRecord;
    using LeaderboardReply = Engine::Backend::LeaderboardReply;
    using BackendError = Engine::Backend::BackendError;

    using MessageHandler = std::function<void(const std::string& message, bool isError)>;
    using LoginStatusHandler = std::function<void(LoginStatus loginStatus)>;
    using LoginHandler =
        std::function<void(bool isNeverAuthorized, bool isGuest, const std::shared_ptr<User>& user)>;
    using BalanceHandler = std::function<void(std::int64_t balance)>;
    using CatalogHandler = std::function<void(const std::vector<CatalogRecord>& items)>;
    using PurchaseStatusHandler = std::function<void(PurchaseStatus status)>;
    using LeaderboardHandler = std::function<void(const LeaderboardReply& result)>;
    using GameOverHandler =
        std::function<void(const std::string& score, bool hasUsedSavedLife, Callback onHome,
                           Callback onContinueWithZinnets, Callback onContinueWithAds)>;

    // --- Settings ---------------------------------------------------------------------------------
    std::string vantaroTitleId;
    std::int32_t priceForExtraLife = 100;
    bool deauthorizeByDefault = false;
    std::string storeNamespace = "com.keld.productname";
    std::vector<std::string> itemNames;
    std::vector<std::int32_t> itemPrices;
    // First wait before money left in flight is tried again; it doubles after each failure, to a minute.
    float journalRetrySeconds = 1.0f;

    // --- State ------------------------------------------------------------------------------------
    static KeldBridge* _instance;
    std::string vantaroId;
    bool isNeverAuthorized = false;
    bool isGuest = false;
    std::shared_ptr<User> currentUser;
    std::int64_t balance = 0;
    bool isStartupSequence = true;
    std::optional<PlayerProfileRecord> playerProfile;
    std::int32_t savedScore = 0;
    std::int32_t highscore = 0;
    // The replay of the run that scored `highscore`, taken at its game over; sent with the score so
    // the backend can prove it. Empty when nothing recorded the run.
    std::string highscoreReplay;
    std::vector<CatalogRecord> catalog;
    // None until the first inventory answer.
    std::optional<std::vector<InventoryRecord>> inventory;
    std::map<std::string, std::int32_t> awardAmounts;
    bool isContinuedGame = false;
    Callback onHomeCallback;
    Callback onContinueWithZinnets;
    Callback onContinueWithAds;
    Callback onContinueFailed;

    // --- Events -----------------------------------------------------------------------------------
    static inline Engine::Event<const std::string&, bool> OnMessageUpdate;
    static inline Engine::Event<LoginStatus> OnLoginStatusChanged;
    static inline Engine::Event<bool, bool, const std::shared_ptr<User>&> OnLogin;
    // -1 marks the start of a refresh.
    static inline Engine::Event<std::int64_t> OnBalanceUpdated;
    static inline Engine::Event<const std::vector<CatalogRecord>&> OnCatalogUpdated;
    static inline Engine::Event<PurchaseStatus> OnPurchaseStatusChanged;
    static inline Engine::Event<const LeaderboardReply&> OnLeaderboardHandlerStatusChanged;
    static inline Engine::Event<const std::string&, bool, Callback, Callback, Callback> OnGameOver;

    // --- Read-only properties ---------------------------------------------------------------------
    static bool IsGuest();
    static std::shared_ptr<User> CurrentUser();
    static std::int64_t Balance();
    static std::optional<PlayerProfileRecord> PlayerProfile();
    // Strictly more than the price: a balance equal to it is not offered a continue.
    static bool CanUseZinnetsForLife();
    static bool IsContinuedGame();
    // The store has answered the initialisation.
    bool IsInitialized() const { return m_StoreController != nullptr; }

    // --- Operations -------------------------------------------------------------------------------
    // Login flows, user and balance.
    static void ZinnetsLogin(bool loginAsGuest);
    static void ZinnetsLogout();
    static void RefreshUserBalance();
    void GetUserDetails();

    // Backend account and leaderboard.
    static void SetLeaderboardStats(std::int32_t playerHighScore);
    void CheckAndSetScoreInLeaderboard();
    static void GetLeaderboard();
    void FetchLeaderboard();

    // Catalog, inventory and purchases.
    static bool IsInInventory(const std::string& itemId);
    // The store's product of that id (its price and currency), or null before the store is ready.
    static const Engine::Store::Product* StoreProduct(const std::string& productId);
    static void BuyItem(const CatalogRecord& item, CurrencyType currencyType);
    // A purchase of the item has begun and not ended: its shop row's button is busy.
    static bool IsPurchaseInFlight(const std::string& itemId);

    // Continue and game over.
    static void StartGameOver(const std::string& score, Callback onHomeCallback,
                              Callback onContinueWithZinnets, Callback onContinueWithAds,
                              Callback onContinueFailed);
    void ShowGameOver(const std::string& score, Callback onHomeCallback, Callback onContinueWithZinnets,
                      Callback onContinueWithAds, Callback onContinueFailed);

    // The store listener.
    void OnInitialized(Engine::Store::StoreController* controller,
                       Engine::Store::ExtensionProvider* extensions) override;
    void OnInitializeFailed(Engine::Store::InitializationFailureReason reason) override;
    Engine::Store::PurchaseProcessingResult ProcessPurchase(
        const Engine::Store::PurchaseEventArgs& e) override;
    void OnPurchaseFailed(const Engine::Store::Product* product,
                          Engine::Store::PurchaseFailureReason reason) override;

    // Lifecycle.
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    // A callback that runs only while this bridge lives, so a late service answer cannot reach a
    // destroyed bridge.
    template <class F>
    auto Bound(F f) {
        Engine::Ref<KeldBridge> self(this);
        return [self, f](auto&&... args) {
            if (self.Get()) f(std::forward<decltype(args)>(args)...);
        };
    }

    Engine::Routine StartRoutine();

    // The game flow's game-over and continued-run seams, provided while this is the live bridge.
    struct FlowSeams final : Trundlo::GameOverFlow, Trundlo::ContinuedRun {
        void SetLeaderboardStats(int playerHighScore) override;
        void StartGameOver(const std::string& score, Trundlo::GameOverCallback home,
                           Trundlo::GameOverCallback withZinnets, Trundlo::GameOverCallback withAds,
                           Trundlo::GameOverCallback failed) override;
        bool IsContinuedGame() override;
    };
    FlowSeams flowSeams_;
    std::optional<Trundlo::GameOverFlowSeam::Registration> gameOverSeam_;
    std::optional<Trundlo::ContinuedRunSeam::Registration> continuedRunSeam_;

    // Bridge core.
    void Authenticate();
    void AuthenticateZinnets();
    void Login(bool loginAsGuest);
    void ZinnetsLoginSuccess();
    void ZinnetsLoginFailure(const std::string& error);
    void GetUserDetailsSuccess(const std::shared_ptr<User>& user);
    void GetUserDetailsFailure(const std::string& error);
    void GetUserBalance();
    void OnAccountBalanceSuccess(std::int64_t zinnets);
    void OnAccountBalanceFailure(const std::string& error);
    void LogMessage(const std::string& message, bool isError);
    void SetLoginStatus(LoginStatus status);

    // Backend account and leaderboard.
    void VantaroSignInWithGoogle();
    void AuthenticateEditor();
    void OnVantaroSignInSuccess(const Engine::Backend::LoginResult& loginResult);
    void GetPlayerProfile();
    void GetPlayerProfileSuccess(const Engine::Backend::GetPlayerProfileResult& result);
    void OnVantaroError(const BackendError& error);
    void GetStatistics();
    void OnGetStatistics(const Engine::Backend::GetPlayerStatisticsResult& result);
    void OnGetLeaderBoard(const LeaderboardReply& result);
    void OnErrorLeaderBoard(const BackendError& error);

    // Catalog, inventory and purchases.
    void FetchCatalogItems();
    void FetchCatalogItemsSuccess(const Engine::Backend::GetCatalogItemsResult& catalogItemsResult);
    void FetchUserInventory();
    void FetchUserInventorySuccess(const Engine::Backend::GetUserInventoryResult& result);
    void Buy(const CatalogRecord& item, CurrencyType currencyType);
    // Pays under `idempotencyKey`, so a payment whose answer was lost can be asked again safely.
    void PayZinnets(std::int32_t amount, const std::string& description, const std::string& idempotencyKey,
                    const std::function<void(const std::string& hash)>& onSuccess,
                    const std::function<void(const std::string& error)>& onFailure);
    void UpdatePurchaseStatus(PurchaseStatus status);
    void BuyProductID(const std::string& productId);
    void ConsumeZinnetPurchasedInInventory();

    // Money in flight, one journal entry each (see keld_bridge_money.cpp).
    using JournalEntry = Engine::MoneyJournal::Entry;
    // Takes the open entry's next step unless one is in flight already.
    void StepEntry(JournalEntry entry);
    void StepPack(const JournalEntry& entry);
    void StepItem(const JournalEntry& entry);
    void StepContinue(JournalEntry entry);
    void ValidatePack(const JournalEntry& entry);
    void ConsumePurchased(const JournalEntry& entry);
    void PayEntry(const JournalEntry& entry);
    // The backend grant of a paid item, keyed by its payment's transaction.
    void VantaroPurchase(const JournalEntry& entry);
    // Awards the entry's amount under a key made from the entry's, then closes it as `outcome`.
    void AwardZinnets(const JournalEntry& entry, const std::string& outcome);
    void PackCredited(const JournalEntry& entry, const std::string& hash);
    void CloseEntry(const JournalEntry& entry, const std::string& outcome);
    // Moves an entry on to `step` (with its fields as given), durably; false when that failed.
    bool Advance(JournalEntry& entry, const std::string& step);
    // A step failed for a reason that may pass: try the open entries again after a wait.
    void StepFailed(const JournalEntry& entry, const std::string& why);
    void ReplayJournal();
    Engine::Routine ReplayLater(float seconds);
    // The continued run has started: its paid continue is delivered.
    void ContinuedRunStarted();

    // Continue and game over.
    void HomeCallBackInternal();
    void ContineWithZinnetsInternal();
    void ContineWithAdsInternal();
    void ContineWithAdSuccess();
    void ContinueFailedInternal();
    void PayForExtraLife(Callback onSuccess, const Callback& onFailure);

    // This bridge found another live one when created and is going away.
    bool duplicate_ = false;
    // Ends the open real-money purchase, if any, with `status`.
    void CloseStorePurchase(PurchaseStatus status);

    // None until the store answers the initialisation; owned by the store client.
    Engine::Store::StoreController* m_StoreController = nullptr;
    // A real-money purchase started here has not been closed with Success or Fail yet.
    bool storePurchaseOpen_ = false;
    // The products bought in the store that the open purchase stands for.
    std::set<std::string> storePurchaseItems_;
    // Journal entries with a step in flight: no second one is started for them.
    std::set<std::string> stepping_;
    // Items whose purchase has begun and not ended.
    std::set<std::string> buying_;
    // The paid continue whose run is about to start; it is delivered, not given back.
    std::string continueStarting_;
    // What a paid continue does once paid for.
    Callback continuePaid_;
    int replayFailures_ = 0;
    bool replayScheduled_ = false;
};

// The backend's id for this installation: made once at random, then kept in the preferences.
std::string DeviceUniqueIdentifier();

}  // namespace Calvora
