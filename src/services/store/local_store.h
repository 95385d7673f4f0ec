#pragma once
// The local store: the phone store's stand-in for offline play and tests. Products and their prices
// come from the catalog file ("RM" prices, in minor units of `currencyCode`); a purchase is
// confirmed at once, as a player who always says yes would, unless the store is told to cancel or
// fail it. Every charged purchase is recorded in purchases.db before the game hears of it; one the
// game leaves pending is handed to it again at each initialisation until the game confirms or
// refunds it, and a product with a pending purchase cannot be bought again until then (as phone
// stores refuse a second purchase of an unacknowledged consumable). A charged purchase carries a
// receipt in the phone store's shape
//
//   {"Store":"GooglePlay","TransactionID":<orderId>,"Payload":<text of {"json":<purchase data text>,
//    "signature":<base64 RSA-SHA1 of the purchase data text>}>}
//
// signed with the store's own key, store_key.pem (0600) in the data folder: read at start when it
// is there, else made at the first charge (making one takes a noticeable moment; a start that
// sells nothing never waits for it).
// Like a remote store, every answer comes at the start of a later frame (the input stage).
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets.h"
#include "platform/backend.h"
#include "platform/store.h"
#include "runtime/runtime.h"
#include "services/store/store_orders.h"

namespace Calvora::Services {

class ReceiptSigner;

// What the local player answers to the store's purchase dialog.
enum class LocalPurchaseOutcome { Confirm, Cancel, Fail };

struct LocalStoreSettings {
    // Holds store_key.pem and purchases.db; made with mode 0700 when missing.
    std::filesystem::path dataFolder;
    std::filesystem::path catalogFile = Engine::Assets::Path("catalog.json");
    std::string packageName = "com.calvora.trundlo";
    std::string currencyCode = "USD";
    // Frames between a request and its answer; at least 1.
    int latencyFrames = 1;
    // Unix milliseconds; empty means the system clock.
    std::function<std::int64_t()> clock;
};

class LocalStore final : public Engine::Store::Client, public Engine::FrameSystem {
public:
    // False from Usable() when the key cannot be read (or, once tried, made); then initialisation
    // fails.
    LocalStore(Engine::Runtime& runtime, LocalStoreSettings settings);
    ~LocalStore() override;
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // Makes a store owned by the runtime and the process's default store client, replacing one made
    // before.
    static LocalStore& Install(Engine::Runtime& runtime, LocalStoreSettings settings);

    bool Usable() const { return (signer_ != nullptr || keyDeferred_) && orders_.Usable(); }
    const std::string& LastError() const { return error_; }
    // The public half of the signing key, PEM text: what a backend checks receipts with. Makes the
    // key when there is none yet; empty when it cannot be made.
    const std::string& PublicKeyPem();
    // The same, without making a key: empty while there is none.
    const std::string& ExistingPublicKeyPem() const;
    void SetPurchaseOutcome(LocalPurchaseOutcome outcome) { outcome_ = outcome; }
    // Asks the player about a purchase (the window's dialog); the answer may come in a later frame.
    // Without one every purchase gets the set outcome, as in headless runs and tests.
    using AskPlayer = std::function<void(const Engine::Backend::CatalogRecord& item, const std::string& price,
                                         std::function<void(LocalPurchaseOutcome)> answer)>;
    void SetAskPlayer(AskPlayer ask) { askPlayer_ = std::move(ask); }
    std::size_t PendingAnswers() const { return queue_.size(); }
    // Every purchase charged, with its state.
    StoreOrders& Orders() { return orders_; }

    // A receipt for `productId` as a confirmed purchase would carry it; also for tests.
    std::string MakeReceipt(const std::string& productId, std::string& transactionId);

    // Engine::Store::Client
    void Initialize(Engine::Store::StoreListener* listener,
                    const Engine::Store::ConfigurationBuilder& configuration) override;
    void Forget(Engine::Store::StoreListener* listener) override;

    // Engine::FrameSystem: gives the answers that are due.
    void OnInput() override;

private:
    class Controller;
    friend class Controller;
    void Purchase(Controller& controller, const std::string& productId);
    void Answer(Controller& controller, const std::string& productId, LocalPurchaseOutcome outcome);
    void Charge(Controller& controller, Engine::Store::Product& product);
    void HandBackPending(Controller& controller);
    // Hands `product`, carrying `order`'s receipt, to the listener; confirms it when answered Complete.
    void Process(Controller& controller, Engine::Store::Product& product, const StoreOrder& order);
    void Later(std::function<void()> answer);
    // The signing key, made on first need; null (with LastError) when it cannot be made.
    ReceiptSigner* Signer();
    std::filesystem::path KeyFile() const;

    Engine::Runtime& runtime_;
    LocalStoreSettings settings_;
    std::unique_ptr<ReceiptSigner> signer_;
    bool keyDeferred_ = false;  // no key file yet: it is made at the first charge
    std::string error_;
    std::vector<Engine::Backend::CatalogRecord> catalog_;
    LocalPurchaseOutcome outcome_ = LocalPurchaseOutcome::Confirm;
    AskPlayer askPlayer_;
    std::vector<std::unique_ptr<Controller>> controllers_;
    Engine::Store::ExtensionProvider extensions_;
    struct Pending {
        std::int64_t dueFrame;
        std::function<void()> answer;
    };
    std::deque<Pending> queue_;
    std::uint64_t ordersMade_ = 0;
    StoreOrders orders_;
};

}  // namespace Calvora::Services
