/*
 * Answers game backend requests inside the process: a client request becomes a step on one queue,
 * and OnInput runs the steps once their frame is due. Queue wraps requests that finish in one
 * step: it admits the caller, runs the request's checks and store call, and routes the outcome to
 * a callback. The statistics update queues its own step, since a replay check can take several
 * frames. Player data sits behind the store, items and prices in a catalog read at construction. A
 * successful login sets the ticket that later requests are admitted by, so queue order matters.
 */
#include "services/backend/local_backend.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "platform/log.h"
#include "services/backend/backend_catalog.h"
#include "services/backend/backend_rules.h"
#include "services/backend/backend_store.h"

namespace Calvora::Services {

namespace B = Engine::Backend;
using B::ErrorCode;
using BackendDetail::Failure;
using BackendDetail::Outcome;
using Engine::Fail;

namespace {

std::int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Splits a failure in two for the caller: message stays short, while report adds the operation,
// the code's name and the detail. ConsumeItem with a count of 0 gives the message "Invalid consume
// count" and a report that starts with "ConsumeItem: Invalid consume count (" and ends with "):
// consumeCount must be 1 or more, not 0". An empty detail leaves out the last colon too.
B::BackendError MakeError(const char* operation, const Failure& failure) {
    B::BackendError error;
    error.code = failure.code;
    error.message = failure.message;
    error.report = std::string(operation) + ": " + failure.message + " (" +
                   BackendDetail::CodeName(failure.code) + ")" +
                   (failure.detail.empty() ? "" : ": " + failure.detail);
    return error;
}

// Owns a backend for the runtime, so it ends with the runtime's other systems.
struct BackendHost final : Engine::FrameSystem {
    explicit BackendHost(Engine::Runtime&) {}
    // Null until Install fills it. The host only holds the backend, which registers itself with
    // the runtime to take part in frames.
    std::unique_ptr<LocalBackend> backend;
};

// Only the data folder comes from the runtime. The rest keeps the defaults of the struct, so
// packageName stays empty and receipts are not tied to one application.
LocalBackendSettings DefaultSettings(Engine::Runtime& runtime) {
    LocalBackendSettings settings;
    settings.dataFolder = runtime.Config().dataDir;
    return settings;
}

}  // namespace

LocalBackend::LocalBackend(Engine::Runtime& runtime) : LocalBackend(runtime, DefaultSettings(runtime)) {}

// Neither a store that fails to open nor a catalog that fails to load stops construction. Both are
// logged and the backend still takes requests, so callers learn of the trouble through their error
// callbacks or through StorageUsable and CatalogLoaded.
LocalBackend::LocalBackend(Engine::Runtime& runtime, LocalBackendSettings settings)
    : runtime_(runtime), settings_(std::move(settings)) {
    // Must come before the store is made, because the store is handed this clock.
    if (!settings_.clock) settings_.clock = SystemSeconds;
    // OnInput relies on this minimum. With a latency of 0, a callback that makes a new request
    // would queue it as due in the same frame, and the loop there could go on without end.
    if (settings_.latencyFrames < 1) settings_.latencyFrames = 1;
    store_ = std::make_unique<BackendDetail::BackendStore>(settings_.dataFolder, settings_.clock);
    if (!store_->Usable())
        Engine::Debug::LogError("Local backend storage unavailable: " + store_->OpenError());
    if (auto catalog = BackendDetail::LoadCatalog(settings_.catalogFile)) {
        catalog_ = std::make_unique<BackendDetail::Catalog>(std::move(*catalog));
    } else {
        // Kept for the life of the backend, so that a catalog request made much later can still
        // give the load failure as its detail.
        catalogError_ = catalog.error();
        Engine::Debug::LogError("Local backend catalog not loaded: " + catalogError_);
    }
    // Registered last, when the store and catalog that queued steps use are in place.
    runtime_.AddSystem(this);
}

LocalBackend::~LocalBackend() {
    // Leaves the frame loop before any member is destroyed, so OnInput is not called on a backend
    // that is being taken down.
    runtime_.RemoveSystem(this);
    // Clears the default only if it is still this backend. A client that was made the default
    // since then stays in place.
    if (B::DefaultClient() == this) B::SetDefaultClient(nullptr);
    if (!ticket_.empty()) Engine::Logging::RemoveSecret(ticket_);
}

LocalBackend& LocalBackend::Install(Engine::Runtime& runtime) {
    auto& host = runtime.OwnedSystem<BackendHost>();
    // A backend that is already there keeps its settings, session and queue, even if it was
    // installed through the form with settings.
    if (!host.backend) host.backend = std::make_unique<LocalBackend>(runtime);
    // Also done for an existing backend, so calling Install again makes it the default once more
    // if another client had taken that place.
    B::SetDefaultClient(host.backend.get());
    return *host.backend;
}

LocalBackend& LocalBackend::Install(Engine::Runtime& runtime, LocalBackendSettings settings) {
    auto& host = runtime.OwnedSystem<BackendHost>();
    // The old backend must be gone before the new one is built. A plain assignment would construct
    // the new one first, and for a while both would be registered with the runtime and could have
    // the same data folder open. References returned by earlier Install calls are invalid from
    // here on, and the old queue is dropped.
    host.backend.reset();
    host.backend = std::make_unique<LocalBackend>(runtime, std::move(settings));
    // Needed after the replacement, since the old backend's destructor sets the default client to
    // null if it held that role.
    B::SetDefaultClient(host.backend.get());
    return *host.backend;
}

bool LocalBackend::StorageUsable() const {
    return store_->Usable();
}

// Goes straight to the store, past the queue, and needs neither a title id nor a session. It
// therefore takes effect ahead of requests that are still waiting: a purchase queued earlier in
// this frame already sees the new amount when it runs.
Outcome<std::int64_t> LocalBackend::AddVirtualCurrency(const std::string& playerId, const std::string& code,
                                                       std::int64_t amount) {
    return store_->AddCurrency(playerId, code, amount);
}

// The due frame is fixed when the request is made. With a latency of 1, a request made in frame 10
// is due in frame 11. Lowering the latency later does not let a new request overtake: one due in
// frame 12 still waits behind a front entry due in frame 15, because OnInput looks at the front
// only.
void LocalBackend::Deliver(std::function<bool()> step) {
    queue_.push_back({runtime_.frameCount() + settings_.latencyFrames, std::move(step)});
}

void LocalBackend::OnInput() {
    const std::int64_t frame = runtime_.frameCount();
    // Answers queued by these callbacks are due in a later frame, so the loop ends. A request still
    // being carried out (a score being proven) holds the ones behind it until a later frame.
    while (!queue_.empty() && queue_.front().dueFrame <= frame) {
        // Taken off the queue before it runs, since its callback may make new requests and so
        // change the queue. PendingRequests does not count the running step either.
        auto step = std::move(queue_.front().step);
        queue_.pop_front();
        if (!step()) {
            // An unfinished step returns to the front with the current frame as its due frame, so
            // it is first in line at the next OnInput. Leaving the loop is essential: the entry is
            // already due and would otherwise be polled over and over within this frame.
            queue_.push_front({frame, std::move(step)});
            break;
        }
    }
}

// There is one session at a time, and the latest successful login replaces the one before. The old
// ticket is withdrawn from the logging secrets before ticket_ is overwritten, as its value is lost
// after that.
void LocalBackend::StartSession(const B::LoginResult& result) {
    if (!ticket_.empty()) Engine::Logging::RemoveSecret(ticket_);
    ticket_ = result.sessionTicket;
    Engine::Logging::AddSecret(ticket_);
}

// Runs when the request is carried out, not when it is made. A profile request made right after a
// login in the same frame is thus admitted, because the login ahead of it has set the ticket by
// then. A missing title id is reported before a missing session.
Outcome<std::string> LocalBackend::Admit(const std::string& title, bool needsSession) const {
    if (title.empty())
        return Fail(Failure{ErrorCode::TitleIdNotSet, "Title id not set",
                            "the client must be given the title id before it sends requests"});
    if (!needsSession) return std::string();
    // No ticket and a ticket the store does not know both end as NotLoggedIn.
    auto owner = ticket_.empty() ? std::nullopt : store_->PlayerOfTicket(ticket_);
    if (!owner)
        return Fail(Failure{ErrorCode::NotLoggedIn, "Not logged in",
                            "sign in with LoginWithDeviceId or LoginWithCustomId first"});
    return *owner;
}

// For requests that are complete after one step, so the step always returns true. Work receives
// the admitted player id, which is empty when no session is needed, and is not run at all if
// admission fails. The operation name is kept as a bare pointer until the step runs, so it must
// outlive the queue entry; the callers pass string literals.
template <class Result, class Work>
void LocalBackend::Queue(const char* operation, bool needsSession, Work work,
                         B::ResultCallback<Result> onSuccess, B::ErrorCallback onError) {
    // The title id goes out with the request, as it would on the wire.
    Deliver([this, operation, needsSession, title = titleId_, work = std::move(work),
             onSuccess = std::move(onSuccess), onError = std::move(onError)]() mutable {
        // Called on the spot, so that a refused admission and the result of work come out as one
        // outcome.
        Outcome<Result> outcome = [&]() -> Outcome<Result> {
            const Outcome<std::string> player = Admit(title, needsSession);
            if (!player) return Fail(player.error());
            return work(*player);
        }();
        // Either callback may be empty. The request is still carried out and its outcome is then
        // dropped.
        if (outcome) {
            if (onSuccess) onSuccess(*outcome);
        } else if (onError) {
            onError(MakeError(operation, outcome.error()));
        }
        return true;
    });
}

namespace {

// Must pass before catalog_ is dereferenced, since the pointer is null after a failed load. An
// empty version accepts the loaded catalog, whatever its version; any other must match exactly.
Outcome<> CheckCatalog(const BackendDetail::Catalog* catalog, const std::string& catalogError,
                       const std::string& version) {
    if (!catalog) return Fail(Failure{ErrorCode::CatalogUnavailable, "Catalog unavailable", catalogError});
    if (!version.empty() && version != catalog->version)
        return Fail(Failure{
            ErrorCode::CatalogVersionNotFound, "Catalog version not found",
            "no catalog version '" + version + "'; the title's catalog is '" + catalog->version + "'"});
    return {};
}

}  // namespace

void LocalBackend::LoginWithDeviceId(const B::LoginWithDeviceIdRequest& request,
                                     B::ResultCallback<B::LoginResult> onSuccess, B::ErrorCallback onError) {
    Queue<B::LoginResult>(
        "LoginWithDeviceId", false,
        [this, request](const std::string&) -> Outcome<B::LoginResult> {
            if (auto checked = BackendDetail::CheckLoginId(request.deviceId, "device id"); !checked)
                return Fail(checked.error());
            auto outcome =
                store_->Login(BackendDetail::LoginKind::Device, request.deviceId, request.createAccount);
            // The session starts before the step returns, so IsLoggedIn is already true inside the
            // success callback. A failed login leaves an earlier session as it was.
            if (outcome) StartSession(*outcome);
            return outcome;
        },
        std::move(onSuccess), std::move(onError));
}

// Takes the same path as the device login, but hands the store the kind Custom with the id.
void LocalBackend::LoginWithCustomId(const B::LoginWithCustomIdRequest& request,
                                     B::ResultCallback<B::LoginResult> onSuccess, B::ErrorCallback onError) {
    Queue<B::LoginResult>(
        "LoginWithCustomId", false,
        [this, request](const std::string&) -> Outcome<B::LoginResult> {
            if (auto checked = BackendDetail::CheckLoginId(request.customId, "custom id"); !checked)
                return Fail(checked.error());
            auto outcome =
                store_->Login(BackendDetail::LoginKind::Custom, request.customId, request.createAccount);
            if (outcome) StartSession(*outcome);
            return outcome;
        },
        std::move(onSuccess), std::move(onError));
}

void LocalBackend::GetPlayerProfile(const B::GetPlayerProfileRequest& request,
                                    B::ResultCallback<B::GetPlayerProfileResult> onSuccess,
                                    B::ErrorCallback onError) {
    Queue<B::GetPlayerProfileResult>(
        "GetPlayerProfile", true,
        [this, request](const std::string& player) -> Outcome<B::GetPlayerProfileResult> {
            // An empty player id asks for the caller's own profile. Any other id is looked up as
            // given, so a signed-in player can read the profiles of others.
            auto outcome = store_->Profile(request.playerId.empty() ? player : request.playerId);
            if (!outcome) return Fail(outcome.error());
            return B::GetPlayerProfileResult{*std::move(outcome)};
        },
        std::move(onSuccess), std::move(onError));
}

void LocalBackend::UpdateDisplayName(const B::UpdateDisplayNameRequest& request,
                                     B::ResultCallback<B::UpdateDisplayNameResult> onSuccess,
                                     B::ErrorCallback onError) {
    Queue<B::UpdateDisplayNameResult>(
        "UpdateDisplayName", true,
        [this, request](const std::string& player) -> Outcome<B::UpdateDisplayNameResult> {
            if (auto checked = BackendDetail::CheckDisplayName(request.displayName); !checked)
                return Fail(checked.error());
            auto outcome = store_->SetDisplayName(player, request.displayName);
            if (!outcome) return Fail(outcome.error());
            // Answers with the name from the request; nothing is read back from the store.
            return B::UpdateDisplayNameResult{request.displayName};
        },
        std::move(onSuccess), std::move(onError));
}

void LocalBackend::GetPlayerStatistics(const B::GetPlayerStatisticsRequest& request,
                                       B::ResultCallback<B::GetPlayerStatisticsResult> onSuccess,
                                       B::ErrorCallback onError) {
    Queue<B::GetPlayerStatisticsResult>(
        "GetPlayerStatistics", true,
        [this, request](const std::string& player) -> Outcome<B::GetPlayerStatisticsResult> {
            // All names are checked before the store is asked, so one bad name refuses the whole
            // request. An empty list passes through to the store as it is.
            for (const auto& name : request.statisticNames)
                if (auto checked = BackendDetail::CheckStatisticName(name); !checked)
                    return Fail(checked.error());
            auto outcome = store_->Statistics(player, request.statisticNames);
            if (!outcome) return Fail(outcome.error());
            return B::GetPlayerStatisticsResult{*std::move(outcome)};
        },
        std::move(onSuccess), std::move(onError));
}

void LocalBackend::UpdatePlayerStatistics(const B::UpdatePlayerStatisticsRequest& request,
                                          B::ResultCallback<B::UpdatePlayerStatisticsResult> onSuccess,
                                          B::ErrorCallback onError) {
    // Carried out in parts: checked and, with a replay, the replay started; then, in later frames,
    // stored once the replayed run's score is known.
    struct Submission {
        // Set on the first run of the step and reused when the score is stored in a later frame.
        std::string player;
        std::optional<std::int32_t> highScore;
        // Null until a replay check starts. The step uses this to tell its first run from the
        // later ones that only poll.
        std::unique_ptr<BackendDetail::ScoreCheck> check;
    };
    // Shared because the step is held in a std::function, which needs a copyable callable, and
    // ScoreCheck sits in a unique_ptr. It also carries the state from one run of the step to the
    // next.
    auto submission = std::make_shared<Submission>();
    Deliver([this, submission, request, title = titleId_, onSuccess = std::move(onSuccess),
             onError = std::move(onError)]() {
        const std::string highScoreName(B::kHighScoreStatistic);
        // Returns true so that each exit can answer the caller and end the step in a single return
        // statement.
        auto answer = [&](const Outcome<B::UpdatePlayerStatisticsResult>& outcome) {
            if (outcome) {
                if (onSuccess) onSuccess(*outcome);
            } else if (onError) {
                onError(MakeError("UpdatePlayerStatistics", outcome.error()));
            }
            return true;
        };
        // Passes the store the name of the statistic to mark as verified, or an empty name for
        // none. Other statistics in the same request are stored along with the high score but are
        // not named as proven.
        auto store = [&](bool verified) -> Outcome<B::UpdatePlayerStatisticsResult> {
            auto outcome = store_->UpdateStatistics(submission->player, request.statistics,
                                                    verified ? highScoreName : "");
            if (!outcome) return Fail(outcome.error());
            return B::UpdatePlayerStatisticsResult{verified};
        };

        // Admission and the request checks happen once. Later runs skip this block and go straight
        // to the poll.
        if (!submission->check) {
            Outcome<std::string> player = Admit(title, true);
            if (!player) return answer(Fail(player.error()));
            submission->player = *std::move(player);
            if (request.statistics.empty())
                return answer(Fail(Failure{ErrorCode::InvalidParameter, "No statistics to update",
                                           "the request lists no statistic"}));
            for (const auto& s : request.statistics) {
                if (auto checked = BackendDetail::CheckStatisticName(s.statisticName); !checked)
                    return answer(Fail(checked.error()));
                if (s.statisticName == highScoreName) submission->highScore = s.value;
            }
            // Stored at once as unverified if there is no replay, no high score in the list, or no
            // verifier program. A replay sent along with other statistics alone is therefore
            // ignored, not refused.
            if (request.runReplay.empty() || !submission->highScore || scoreVerifier_.program.empty())
                return answer(store(false));
            // Checked before the replay is started. A replay of exactly maxReplayBytes is still
            // accepted.
            if (request.runReplay.size() > scoreVerifier_.maxReplayBytes)
                return answer(Fail(Failure{
                    ErrorCode::InvalidReplay, "Replay too large",
                    "the replay has " + std::to_string(request.runReplay.size()) + " bytes; at most " +
                        std::to_string(scoreVerifier_.maxReplayBytes) + " are replayed"}));
            // Control falls through to the poll below, so the check is first asked for its result
            // in the frame it starts.
            submission->check =
                std::make_unique<BackendDetail::ScoreCheck>(scoreVerifier_, request.runReplay);
        }
        const auto replayed = submission->check->Poll();
        // No result yet: returning false keeps this request at the front of the queue, and nothing
        // has been stored so far.
        if (!replayed) return false;
        submission->check.reset();
        // Two layers: the outer value says that the check has finished, the inner one whether it
        // produced a score. A failed replay refuses the update; it does not fall back to storing
        // the value unverified.
        if (!*replayed) return answer(Fail(replayed->error()));
        const std::int32_t score = **replayed;
        // highScore is set here, because a check is only started when the request lists one. The
        // match must be exact: a request for 1200 whose replay scores 1199 is refused, and none of
        // its statistics are stored.
        if (score != *submission->highScore)
            return answer(Fail(Failure{ErrorCode::ScoreNotVerified, "Score does not match its replay",
                                       "the replayed run scores " + std::to_string(score) +
                                           ", the request says " + std::to_string(*submission->highScore)}));
        return answer(store(true));
    });
}

// Needs a session although the player id is not used: any signed-in player may read the board.
void LocalBackend::GetLeaderboard(const B::GetLeaderboardRequest& request,
                                  B::ResultCallback<B::LeaderboardReply> onSuccess,
                                  B::ErrorCallback onError) {
    Queue<B::LeaderboardReply>(
        "GetLeaderboard", true,
        [this, request](const std::string&) -> Outcome<B::LeaderboardReply> {
            if (auto checked = BackendDetail::CheckStatisticName(request.statisticName); !checked)
                return Fail(checked.error());
            if (request.startPosition < 0)
                return Fail(
                    Failure{ErrorCode::InvalidParameter, "Invalid start position",
                            "startPosition must be 0 or more, not " + std::to_string(request.startPosition)});
            // Both ends are allowed, so 1 and kMaxLeaderboardRows pass. An oversized count is
            // refused, not cut down to the limit.
            if (request.maxResultsCount < 1 || request.maxResultsCount > BackendDetail::kMaxLeaderboardRows)
                return Fail(Failure{ErrorCode::InvalidParameter, "Invalid result count",
                                    "maxResultsCount must be 1 to " +
                                        std::to_string(BackendDetail::kMaxLeaderboardRows) + ", not " +
                                        std::to_string(request.maxResultsCount)});
            return store_->Leaderboard(request.statisticName, request.startPosition, request.maxResultsCount);
        },
        std::move(onSuccess), std::move(onError));
}

void LocalBackend::GetCatalogItems(const B::GetCatalogItemsRequest& request,
                                   B::ResultCallback<B::GetCatalogItemsResult> onSuccess,
                                   B::ErrorCallback onError) {
    Queue<B::GetCatalogItemsResult>(
        "GetCatalogItems", true,
        [this, request](const std::string&) -> Outcome<B::GetCatalogItemsResult> {
            if (auto checked = CheckCatalog(catalog_.get(), catalogError_, request.catalogVersion); !checked)
                return Fail(checked.error());
            return B::GetCatalogItemsResult{catalog_->items};
        },
        std::move(onSuccess), std::move(onError));
}

void LocalBackend::GetUserInventory(const B::GetUserInventoryRequest&,
                                    B::ResultCallback<B::GetUserInventoryResult> onSuccess,
                                    B::ErrorCallback onError) {
    Queue<B::GetUserInventoryResult>(
        "GetUserInventory", true,
        [this](const std::string& player) -> Outcome<B::GetUserInventoryResult> {
            return store_->Inventory(player);
        },
        std::move(onSuccess), std::move(onError));
}

void LocalBackend::PurchaseItem(const B::PurchaseItemRequest& request,
                                B::ResultCallback<B::PurchaseItemResult> onSuccess,
                                B::ErrorCallback onError) {
    Queue<B::PurchaseItemResult>(
        "PurchaseItem", true,
        [this, request](const std::string& player) -> Outcome<B::PurchaseItemResult> {
            // Guards the uses of catalog_ below.
            if (auto checked = CheckCatalog(catalog_.get(), catalogError_, request.catalogVersion); !checked)
                return Fail(checked.error());
            const B::CatalogRecord* item = catalog_->Find(request.itemId);
            if (!item)
                return Fail(
                    Failure{ErrorCode::ItemNotFound, "Item not found",
                            "no item '" + request.itemId + "' in catalog '" + catalog_->version + "'"});
            // Comes before the price lookup, because the "RM" price stands in the same map as the
            // virtual ones. Without this check, a request naming RM and the listed amount would
            // pass the price checks as if it were a virtual currency.
            if (request.virtualCurrency == B::kCurrencyRealMoney)
                return Fail(Failure{ErrorCode::ItemNotForSale, "Item not for sale in this currency",
                                    "real money (RM) is paid through the store, not to the backend"});
            auto price = item->virtualCurrencyPrices.find(request.virtualCurrency);
            if (price == item->virtualCurrencyPrices.end())
                return Fail(
                    Failure{ErrorCode::ItemNotForSale, "Item not for sale in this currency",
                            "'" + item->itemId + "' has no price in '" + request.virtualCurrency + "'"});
            // The client states the price it expects, and a difference either way is refused. For
            // an item listed at 150, offers of 100 and of 200 both fail, so a player is not
            // charged an amount the client did not name.
            if (price->second != request.price)
                return Fail(Failure{ErrorCode::WrongPrice, "Wrong price",
                                    "'" + item->itemId + "' costs " + std::to_string(price->second) + " " +
                                        request.virtualCurrency + "; the request offered " +
                                        std::to_string(request.price)});
            // The checks above look only at the request and the catalog. What depends on the
            // player's own data, such as the balance or an idempotency key used before, is decided
            // in this call.
            auto outcome = store_->Purchase(player, *item, request.virtualCurrency, request.price,
                                            request.idempotencyKey);
            if (!outcome) return Fail(outcome.error());
            return B::PurchaseItemResult{{*std::move(outcome)}};
        },
        std::move(onSuccess), std::move(onError));
}

void LocalBackend::ConsumeItem(const B::ConsumeItemRequest& request,
                               B::ResultCallback<B::ConsumeItemResult> onSuccess, B::ErrorCallback onError) {
    Queue<B::ConsumeItemResult>(
        "ConsumeItem", true,
        [this, request](const std::string& player) -> Outcome<B::ConsumeItemResult> {
            if (request.itemInstanceId.empty())
                return Fail(
                    Failure{ErrorCode::InvalidParameter, "No item instance", "itemInstanceId is empty"});
            // Counts of 0 or less stop here and do not reach the store, which gets the player id
            // along with the instance id and the count.
            if (request.consumeCount < 1)
                return Fail(
                    Failure{ErrorCode::InvalidParameter, "Invalid consume count",
                            "consumeCount must be 1 or more, not " + std::to_string(request.consumeCount)});
            return store_->Consume(player, request.itemInstanceId, request.consumeCount);
        },
        std::move(onSuccess), std::move(onError));
}

// The order of the checks matters: the signature is verified over the receipt text before any
// field in it is read, and the order is redeemed only after application, product, currency and
// price have all matched. A failure at any point returns early, before anything is granted.
void LocalBackend::ValidateStoreReceipt(const B::ValidateStoreReceiptRequest& request,
                                        B::ResultCallback<B::ValidateStoreReceiptResult> onSuccess,
                                        B::ErrorCallback onError) {
    Queue<B::ValidateStoreReceiptResult>(
        "ValidateStoreReceipt", true,
        [this, request](const std::string& player) -> Outcome<B::ValidateStoreReceiptResult> {
            // Nothing is granted on trust: without a signature check every receipt is refused.
            if (!verifier_)
                return Fail(Failure{ErrorCode::ReceiptValidationUnavailable, "Receipt validation unavailable",
                                    "no receipt verifier is configured, so the receipt cannot be checked"});
            if (request.receiptJson.empty() || request.signature.empty())
                return Fail(Failure{ErrorCode::InvalidReceipt, "Invalid receipt",
                                    "the receipt or its signature is empty"});
            // The verifier gets the receipt as the exact string received, and the same string is
            // parsed below. Its reason, if it gives one, is added to the detail.
            if (const Engine::Status signed_ = verifier_(request.receiptJson, request.signature); !signed_)
                return Fail(Failure{ErrorCode::InvalidReceipt, "Invalid receipt",
                                    "the store's signature does not match the purchase data" +
                                        (signed_.error().empty() ? std::string() : ": " + signed_.error())});
            const auto purchase = BackendDetail::ParseStorePurchase(request.receiptJson);
            if (!purchase) return Fail(purchase.error());
            // With an empty packageName in the settings, a receipt for any application goes on to
            // the next checks.
            if (!settings_.packageName.empty() && purchase->packageName != settings_.packageName)
                return Fail(Failure{ErrorCode::InvalidReceipt, "Invalid receipt",
                                    "the purchase is for '" + purchase->packageName + "', not '" +
                                        settings_.packageName + "'"});
            if (request.currencyCode.empty())
                return Fail(
                    Failure{ErrorCode::InvalidParameter, "No currency code", "currencyCode is empty"});
            if (auto checked = CheckCatalog(catalog_.get(), catalogError_, request.catalogVersion); !checked)
                return Fail(checked.error());
            // The product id in the receipt doubles as the catalog's item id, so a product sold in
            // the store needs a catalog item of the same id.
            const B::CatalogRecord* item = catalog_->Find(purchase->productId);
            if (!item)
                return Fail(Failure{ErrorCode::ItemNotFound, "Item not found",
                                    "the purchased product '" + purchase->productId +
                                        "' is not in catalog '" + catalog_->version + "'"});
            // What the player paid must be what the item costs, in the store's currency.
            const auto listed = item->virtualCurrencyPrices.find(std::string(B::kCurrencyRealMoney));
            if (listed == item->virtualCurrencyPrices.end())
                return Fail(Failure{ErrorCode::ItemNotForSale, "Item not for sale in this currency",
                                    "'" + item->itemId + "' is not sold for real money"});
            // Amounts are whole minor units, compared without conversion. With USD as the store
            // currency and an RM price of 499, only 499 with "USD" passes; 4 or 500 fails, and so
            // does 499 in another currency.
            if (request.currencyCode != settings_.storeCurrencyCode ||
                request.purchasePrice != listed->second)
                return Fail(Failure{ErrorCode::WrongPrice, "Wrong price",
                                    "'" + item->itemId + "' costs " + std::to_string(listed->second) + " " +
                                        settings_.storeCurrencyCode + " minor units; the receipt says " +
                                        std::to_string(request.purchasePrice) + " " + request.currencyCode});
            // The order key goes in with the player, so the store can tell a repeated receipt from
            // a new order.
            auto outcome = store_->RedeemOrder(player, purchase->OrderKey(), *item, request.currencyCode,
                                               request.purchasePrice);
            if (!outcome) return Fail(outcome.error());
            return B::ValidateStoreReceiptResult{{*std::move(outcome)}};
        },
        std::move(onSuccess), std::move(onError));
}

}  // namespace Calvora::Services
