#pragma once
// The game backend as game code reaches it: players signed in by device id or custom id, their
// profile and display name, statistics and a leaderboard, the item catalog, inventories, purchases,
// consumption of consumable items and validation of store receipts.
//
// Every operation takes a request record, a success callback with its result record and an error
// callback with a BackendError. Answers never arrive inside the call: they are delivered on the main
// thread in a later frame, in the order the requests were made. An empty callback is skipped.
// Every operation except the two logins needs a signed-in player; without one it answers
// ErrorCode::NotLoggedIn.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Backend {

// Data conventions the game relies on.
inline constexpr std::string_view kHighScoreStatistic = "PlayerHighScore";
inline constexpr std::string_view kCurrencyZinnets = "ZN";    // catalog price in Zinnets
inline constexpr std::string_view kCurrencyRealMoney = "RM";  // store price in minor units: 99 = 0.99
// Price code of a free grant: an item listing a "DM" price of 0 can be given away by PurchaseItem
// (after a Zinnets payment made elsewhere). Items without it, such as Zinnet packs, cannot.
inline constexpr std::string_view kCurrencyGrant = "DM";
inline constexpr std::string_view kItemRemoveAds = "removeads";

enum class ErrorCode {
    Unknown,
    ServiceUnavailable,  // storage or transport failure
    TitleIdNotSet,
    NotLoggedIn,
    InvalidParameter,
    AccountNotFound,  // login without createAccount for an unknown id
    PlayerNotFound,
    InvalidDisplayName,
    CatalogUnavailable,
    CatalogVersionNotFound,
    ItemNotFound,
    ItemNotForSale,  // not priced in the requested currency
    WrongPrice,
    InsufficientFunds,
    ItemInstanceNotFound,
    ItemNotConsumable,
    NotEnoughUses,
    ReceiptValidationUnavailable,  // no way to check a receipt: refused, never granted unchecked
    InvalidReceipt,
    ReceiptAlreadyRedeemed,
    // A high score sent with its run's replay, refused:
    InvalidReplay,            // too large, malformed, or refused by the replayer
    ScoreNotVerified,         // the replayed run scores otherwise
    VerificationUnavailable,  // the replay could not be run within its bounds (time, memory, output)
};

struct BackendError {
    ErrorCode code = ErrorCode::Unknown;
    // Short text, fit for the player ("Not logged in").
    std::string message;
    // Fuller description for the log: the operation, the message and what caused it.
    std::string report;
};

template <class Result>
using ResultCallback = std::function<void(const Result&)>;
using ErrorCallback = std::function<void(const BackendError&)>;

// --- Sign-in ---------------------------------------------------------------------------------------

struct LoginWithDeviceIdRequest {
    std::string deviceId;
    bool createAccount = false;
};

struct LoginWithCustomIdRequest {
    std::string customId;
    bool createAccount = false;
};

struct LoginResult {
    std::string playerId;
    std::string sessionTicket;
    bool newlyCreated = false;
};

// --- Profile ---------------------------------------------------------------------------------------

struct PlayerProfileRecord {
    std::string playerId;
    std::string displayName;     // empty until one is set
    std::int64_t created = 0;    // Unix seconds
    std::int64_t lastLogin = 0;  // Unix seconds

    friend bool operator==(const PlayerProfileRecord&, const PlayerProfileRecord&) = default;
};

struct GetPlayerProfileRequest {
    std::string playerId;  // empty: the signed-in player
};

struct GetPlayerProfileResult {
    PlayerProfileRecord playerProfile;
};

struct UpdateDisplayNameRequest {
    std::string displayName;
};

struct UpdateDisplayNameResult {
    std::string displayName;
};

// --- Statistics and leaderboard -------------------------------------------------------------------

struct StatisticValue {
    std::string statisticName;
    std::int32_t value = 0;

    friend bool operator==(const StatisticValue&, const StatisticValue&) = default;
};

struct GetPlayerStatisticsRequest {
    std::vector<std::string> statisticNames;  // empty: all of the player's statistics
};

struct GetPlayerStatisticsResult {
    std::vector<StatisticValue> statistics;  // by name
};

struct UpdatePlayerStatisticsRequest {
    std::vector<StatisticValue> statistics;  // each value replaces the stored one
    // The encoded replay of the run that reached the "PlayerHighScore" value. A backend that checks
    // scores replays it and takes the value only when the replayed run scores exactly that; without
    // a replay the value is kept as unverified.
    std::string runReplay = {};
};

struct UpdatePlayerStatisticsResult {
    // The "PlayerHighScore" value was proven by its replay.
    bool verified = false;
};

struct GetLeaderboardRequest {
    std::string statisticName;
    std::int32_t startPosition = 0;
    std::int32_t maxResultsCount = 10;  // 1 to 100
};

struct LeaderboardRow {
    std::int32_t position = 0;  // 0 for the top place
    std::string playerId;
    std::string displayName;  // empty for a player who never set one
    std::int32_t statValue = 0;
    // The value was proven by replaying the run that reached it.
    bool verified = false;

    friend bool operator==(const LeaderboardRow&, const LeaderboardRow&) = default;
};

struct LeaderboardReply {
    // Highest value first; equal values in the order they were reached.
    std::vector<LeaderboardRow> leaderboard;
};

// --- Catalog and inventory ------------------------------------------------------------------------

struct CatalogRecord {
    std::string itemId;
    std::string itemClass;
    std::string catalogVersion;
    std::string displayName;
    std::string description;
    // Currency code to price: "ZN" in Zinnets, "RM" real money in minor units, "DM" 0 when grantable.
    std::map<std::string, std::uint32_t> virtualCurrencyPrices;
    // Present for consumable items: the uses each granted instance starts with.
    std::optional<std::int32_t> usageCount;
    // JSON text; a Zinnet pack carries {"zinnets": amount credited}.
    std::string customData;

    friend bool operator==(const CatalogRecord&, const CatalogRecord&) = default;
};

struct GetCatalogItemsRequest {
    std::string catalogVersion;  // empty: the title's default catalog
};

struct GetCatalogItemsResult {
    std::vector<CatalogRecord> catalog;
};

struct InventoryRecord {
    std::string itemId;
    std::string itemInstanceId;
    std::string itemClass;
    std::string catalogVersion;
    std::string displayName;
    // Present for consumable items; an instance is removed when it reaches 0.
    std::optional<std::int32_t> remainingUses;
    std::string unitCurrency;  // what it was paid in: "ZN", "DM", or the store's ISO currency code
    std::uint32_t unitPrice = 0;
    std::int64_t purchaseDate = 0;  // Unix seconds

    friend bool operator==(const InventoryRecord&, const InventoryRecord&) = default;
};

struct GetUserInventoryRequest {};

struct GetUserInventoryResult {
    std::vector<InventoryRecord> inventory;  // oldest grant first
    std::map<std::string, std::int32_t> virtualCurrency;
};

// --- Purchases, consumption and receipts ----------------------------------------------------------

struct PurchaseItemRequest {
    std::string catalogVersion;  // empty: the default catalog
    std::string itemId;
    std::uint32_t price = 0;  // must equal the catalog price in virtualCurrency
    std::string virtualCurrency;
    // Optional; a backend that knows it grants once per key and player and answers a repeated key
    // with the first grant. One that does not ignores it.
    std::string idempotencyKey = {};
};

struct PurchaseItemResult {
    std::vector<InventoryRecord> items;  // the new instances
};

struct ConsumeItemRequest {
    std::string itemInstanceId;
    std::int32_t consumeCount = 1;
};

struct ConsumeItemResult {
    std::string itemInstanceId;
    std::int32_t remainingUses = 0;
};

// A store purchase as the store hands it over: the signed purchase data and its signature.
struct ValidateStoreReceiptRequest {
    std::string currencyCode;         // ISO 4217 code of the price the player paid
    std::uint32_t purchasePrice = 0;  // in minor units: 0.99 is 99
    std::string receiptJson;          // the store's purchase data, as signed
    std::string signature;            // the store's signature of receiptJson, base64
    std::string catalogVersion;       // empty: the default catalog
};

struct ValidateStoreReceiptResult {
    std::vector<InventoryRecord> items;  // what the purchase put into the inventory
};

// --- The client -----------------------------------------------------------------------------------

class Client {
public:
    virtual ~Client() = default;

    // Names the game on the backend; requests without one answer ErrorCode::TitleIdNotSet.
    virtual void SetTitleId(std::string titleId) = 0;
    virtual const std::string& TitleId() const = 0;
    // True once a login has been answered with success in this process.
    virtual bool IsLoggedIn() const = 0;

    virtual void LoginWithDeviceId(const LoginWithDeviceIdRequest& request,
                                   ResultCallback<LoginResult> onSuccess, ErrorCallback onError) = 0;
    virtual void LoginWithCustomId(const LoginWithCustomIdRequest& request,
                                   ResultCallback<LoginResult> onSuccess, ErrorCallback onError) = 0;
    virtual void GetPlayerProfile(const GetPlayerProfileRequest& request,
                                  ResultCallback<GetPlayerProfileResult> onSuccess,
                                  ErrorCallback onError) = 0;
    // Display names are 3 to 25 characters, without control characters or surrounding spaces.
    virtual void UpdateDisplayName(const UpdateDisplayNameRequest& request,
                                   ResultCallback<UpdateDisplayNameResult> onSuccess,
                                   ErrorCallback onError) = 0;
    virtual void GetPlayerStatistics(const GetPlayerStatisticsRequest& request,
                                     ResultCallback<GetPlayerStatisticsResult> onSuccess,
                                     ErrorCallback onError) = 0;
    virtual void UpdatePlayerStatistics(const UpdatePlayerStatisticsRequest& request,
                                        ResultCallback<UpdatePlayerStatisticsResult> onSuccess,
                                        ErrorCallback onError) = 0;
    virtual void GetLeaderboard(const GetLeaderboardRequest& request,
                                ResultCallback<LeaderboardReply> onSuccess, ErrorCallback onError) = 0;
    virtual void GetCatalogItems(const GetCatalogItemsRequest& request,
                                 ResultCallback<GetCatalogItemsResult> onSuccess, ErrorCallback onError) = 0;
    virtual void GetUserInventory(const GetUserInventoryRequest& request,
                                  ResultCallback<GetUserInventoryResult> onSuccess,
                                  ErrorCallback onError) = 0;
    // Each purchase makes a new instance, also of an item already owned: consumable packs never stack.
    virtual void PurchaseItem(const PurchaseItemRequest& request,
                              ResultCallback<PurchaseItemResult> onSuccess, ErrorCallback onError) = 0;
    virtual void ConsumeItem(const ConsumeItemRequest& request, ResultCallback<ConsumeItemResult> onSuccess,
                             ErrorCallback onError) = 0;
    // Checks the store's signature, then grants the purchased catalog item once per store order; the
    // same player validating an order again is answered with its first grant.
    virtual void ValidateStoreReceipt(const ValidateStoreReceiptRequest& request,
                                      ResultCallback<ValidateStoreReceiptResult> onSuccess,
                                      ErrorCallback onError) = 0;
};

namespace detail {
inline Client*& DefaultClientSlot() {
    static Client* client = nullptr;
    return client;
}
}  // namespace detail

// The process's backend for game code; not owned. A client being destroyed unsets itself.
inline void SetDefaultClient(Client* client) {
    detail::DefaultClientSlot() = client;
}
inline Client* DefaultClient() {
    return detail::DefaultClientSlot();
}

}  // namespace Engine::Backend
