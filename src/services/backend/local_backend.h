#pragma once
// The embedded game backend: the backend client for offline play and tests, answering from a SQLite
// file in the data folder and the catalog file in the assets.
//
// It behaves as a remote backend would for its caller: each request is queued and carried out at the
// start of a later frame (the input stage), in the order made, then its callback runs there on the
// main thread. Requests still queued when the backend ends are dropped without an answer.
//
// Choices a remote backend would make on its own:
// - A login creates the player only with createAccount; its session lasts for this process.
// - Display names need not be unique. Players who never set one appear with an empty name.
// - Statistic updates replace the stored value. The leaderboard ranks by value, highest first; equal
//   values in the order they were reached. It answers an empty list for a statistic nobody has.
// - Purchases must name a currency the catalog prices the item in, at exactly that price, and the
//   player must hold that much of it. "RM" is never accepted: real money goes through the store.
// - Every grant is a new inventory instance with the item's full uses; consuming to 0 removes it.
// - A store receipt is only honoured after the receipt verifier has accepted its signature; without a
//   verifier every validation fails. Each store order is redeemed once, for any player; its redeemer
//   asking again gets the first grant. Its price and currency must be the catalog item's.
// - A purchase with an idempotency key grants once per key and player.
// - A "PlayerHighScore" update that carries its run's replay is proven before it is stored: the
//   replay is played headless by the score verifier, in a bounded child process, and the value is
//   kept, marked verified, only when the replayed run scores exactly that. Otherwise the update is
//   refused and nothing changes. An update without a replay (or with no verifier configured) is kept
//   unverified: clients that send none still count, and the board shows which rows are proven.
//   While a replay is checked, the answers to later requests wait behind it, so they keep their
//   order; the frames go on.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/assets.h"
#include "platform/backend.h"
#include "platform/result.h"
#include "runtime/runtime.h"
#include "services/backend/score_check.h"
#include "wallet/module_manager.h"

namespace Calvora::Services {

namespace BackendDetail {
class BackendStore;
struct Catalog;
}  // namespace BackendDetail

// Succeeds when the store signed `receiptJson`; the failure says why not.
using ReceiptVerifier =
    std::function<Engine::Status(const std::string& receiptJson, const std::string& signature)>;

struct LocalBackendSettings {
    // Holds backend.db (0600); made with mode 0700 when missing. Empty keeps the data in memory.
    std::filesystem::path dataFolder;
    std::filesystem::path catalogFile = Engine::Assets::Path("catalog.json");
    // When set, a receipt must be for this application.
    std::string packageName;
    // The currency of the store's prices: a receipt must be paid in it, at the item's "RM" price.
    std::string storeCurrencyCode = "USD";
    // Frames between a request and its answer; at least 1.
    int latencyFrames = 1;
    // Unix seconds; empty means the system clock.
    std::function<std::int64_t()> clock;
};

class LocalBackend final : public Engine::Backend::Client, public Engine::FrameSystem {
public:
    // Takes part in the runtime's frames until destroyed; must end before the runtime does.
    // The one-argument form keeps its data in the runtime's data folder and reads the asset catalog.
    explicit LocalBackend(Engine::Runtime& runtime);
    LocalBackend(Engine::Runtime& runtime, LocalBackendSettings settings);
    ~LocalBackend() override;
    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

    // Makes a backend owned by the runtime, on its data folder, and the process's default client.
    // Installing again keeps the one there; the form with settings replaces it.
    static LocalBackend& Install(Engine::Runtime& runtime);
    static LocalBackend& Install(Engine::Runtime& runtime, LocalBackendSettings settings);

    // The store's signature check; empty refuses every receipt.
    void SetReceiptVerifier(ReceiptVerifier verifier) { verifier_ = std::move(verifier); }
    // How high scores are proven; an empty program keeps them unverified.
    void SetScoreVerifier(ScoreVerifierSettings verifier) { scoreVerifier_ = std::move(verifier); }
    void SetLatencyFrames(int frames) { settings_.latencyFrames = frames < 1 ? 1 : frames; }
    // False when the data file or the catalog could not be read; requests then answer errors.
    bool StorageUsable() const;
    bool CatalogLoaded() const { return catalog_ != nullptr; }
    std::size_t PendingRequests() const { return queue_.size(); }

    // Local tooling, answered at once: credits (or, negative, debits) a player's virtual currency and
    // returns the new amount; PlayerNotFound when the player is unknown.
    BackendDetail::Outcome<std::int64_t> AddVirtualCurrency(const std::string& playerId,
                                                            const std::string& code, std::int64_t amount);

    // Engine::Backend::Client
    void SetTitleId(std::string titleId) override { titleId_ = std::move(titleId); }
    const std::string& TitleId() const override { return titleId_; }
    bool IsLoggedIn() const override { return !ticket_.empty(); }

    void LoginWithDeviceId(const Engine::Backend::LoginWithDeviceIdRequest& request,
                           Engine::Backend::ResultCallback<Engine::Backend::LoginResult> onSuccess,
                           Engine::Backend::ErrorCallback onError) override;
    void LoginWithCustomId(const Engine::Backend::LoginWithCustomIdRequest& request,
                           Engine::Backend::ResultCallback<Engine::Backend::LoginResult> onSuccess,
                           Engine::Backend::ErrorCallback onError) override;
    void GetPlayerProfile(const Engine::Backend::GetPlayerProfileRequest& request,
                          Engine::Backend::ResultCallback<Engine::Backend::GetPlayerProfileResult> onSuccess,
                          Engine::Backend::ErrorCallback onError) override;
    void UpdateDisplayName(
        const Engine::Backend::UpdateDisplayNameRequest& request,
        Engine::Backend::ResultCallback<Engine::Backend::UpdateDisplayNameResult> onSuccess,
        Engine::Backend::ErrorCallback onError) override;
    void GetPlayerStatistics(
        const Engine::Backend::GetPlayerStatisticsRequest& request,
        Engine::Backend::ResultCallback<Engine::Backend::GetPlayerStatisticsResult> onSuccess,
        Engine::Backend::ErrorCallback onError) override;
    void UpdatePlayerStatistics(
        const Engine::Backend::UpdatePlayerStatisticsRequest& request,
        Engine::Backend::ResultCallback<Engine::Backend::UpdatePlayerStatisticsResult> onSuccess,
        Engine::Backend::ErrorCallback onError) override;
    void GetLeaderboard(const Engine::Backend::GetLeaderboardRequest& request,
                        Engine::Backend::ResultCallback<Engine::Backend::LeaderboardReply> onSuccess,
                        Engine::Backend::ErrorCallback onError) override;
    void GetCatalogItems(const Engine::Backend::GetCatalogItemsRequest& request,
                         Engine::Backend::ResultCallback<Engine::Backend::GetCatalogItemsResult> onSuccess,
                         Engine::Backend::ErrorCallback onError) override;
    void GetUserInventory(const Engine::Backend::GetUserInventoryRequest& request,
                          Engine::Backend::ResultCallback<Engine::Backend::GetUserInventoryResult> onSuccess,
                          Engine::Backend::ErrorCallback onError) override;
    void PurchaseItem(const Engine::Backend::PurchaseItemRequest& request,
                      Engine::Backend::ResultCallback<Engine::Backend::PurchaseItemResult> onSuccess,
                      Engine::Backend::ErrorCallback onError) override;
    void ConsumeItem(const Engine::Backend::ConsumeItemRequest& request,
                     Engine::Backend::ResultCallback<Engine::Backend::ConsumeItemResult> onSuccess,
                     Engine::Backend::ErrorCallback onError) override;
    void ValidateStoreReceipt(
        const Engine::Backend::ValidateStoreReceiptRequest& request,
        Engine::Backend::ResultCallback<Engine::Backend::ValidateStoreReceiptResult> onSuccess,
        Engine::Backend::ErrorCallback onError) override;

    // Engine::FrameSystem: answers the requests that are due.
    void OnInput() override;

private:
    struct Pending {
        std::int64_t dueFrame;
        // Carries the request out, or its next part; true once it is answered.
        std::function<bool()> step;
    };
    struct Context;

    // Queues `work` (run when due, with the request's context) and routes its outcome to the callbacks.
    template <class Result, class Work>
    void Queue(const char* operation, bool needsSession, Work work,
               Engine::Backend::ResultCallback<Result> onSuccess, Engine::Backend::ErrorCallback onError);
    void Deliver(std::function<bool()> step);
    // The player a request is carried out for (empty when it needs no session), or why it may not
    // be carried out (no title id, no session).
    BackendDetail::Outcome<std::string> Admit(const std::string& title, bool needsSession) const;
    void StartSession(const Engine::Backend::LoginResult& result);

    Engine::Runtime& runtime_;
    LocalBackendSettings settings_;
    std::unique_ptr<BackendDetail::BackendStore> store_;
    std::unique_ptr<BackendDetail::Catalog> catalog_;
    std::string catalogError_;
    ReceiptVerifier verifier_;
    ScoreVerifierSettings scoreVerifier_;
    std::string titleId_;
    std::string ticket_;
    std::deque<Pending> queue_;
    // The backend module is present while a backend lives: the wallet's module check answers true.
    ZinnetsSDK::ModuleManager::Announcement module_{ZinnetsSDK::ModuleManager::VANTARO_NAMESPACE};
};

}  // namespace Calvora::Services
