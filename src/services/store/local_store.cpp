/*
 * Plays the part of an app store: it offers the catalog's real-money items, records charges and
 * signs receipts for them. Initialize() builds a Controller for a listener, and a purchase then
 * goes through Purchase(), Answer(), Charge() and Process(), which hands the receipt to the game.
 * Listener answers to both are queued by Later() and run from OnInput() on a later frame. An order
 * is recorded as pending before the game hears of it and stays so until it is confirmed or
 * refunded, so a later Initialize() can hand it back.
 */
#include "services/store/local_store.h"

#include <openssl/rand.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/crash_point.h"
#include "platform/log.h"
#include "services/backend/backend_catalog.h"
#include "services/store/receipt_signature.h"

namespace Calvora::Services {

namespace S = Engine::Store;

namespace {

std::int64_t SystemMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives two digits per byte, high half first: the byte 0xA7 becomes "a7", and 8 bytes give 16
// digits. Empty when no random bytes could be had.
std::string RandomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) return {};
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : raw) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Writes hundredths as a decimal text: 1999 gives "19.99", and 5 gives "0.05" because the cents
// are padded to two digits.
std::string DecimalText(std::uint32_t minor) {
    std::string cents = std::to_string(minor % 100);
    if (cents.size() < 2) cents.insert(0, "0");
    return std::to_string(minor / 100) + "." + cents;
}

// Lets the runtime own the store. It does no frame work itself; the store registers separately as
// a frame system.
struct StoreHost final : Engine::FrameSystem {
    explicit StoreHost(Engine::Runtime&) {}
    std::unique_ptr<LocalStore> store;
};

}  // namespace

// One listener's view of the store. Being nested, it can reach the store's private order record
// and Purchase().
class LocalStore::Controller final : public S::StoreController {
public:
    Controller(LocalStore& store, S::StoreListener* storeListener) : store_(store), listener(storeListener) {}
    const std::vector<S::Product>& Products() const override { return products; }
    const S::Product* WithID(const std::string& id) const override {
        for (const auto& p : products)
            if (p.definition.id == id) return &p;
        return nullptr;
    }
    // The cast is sound because products is a non-const member and this method is non-const too.
    S::Product* Find(const std::string& id) { return const_cast<S::Product*>(WithID(id)); }
    void InitiatePurchase(const std::string& productId) override { store_.Purchase(*this, productId); }
    void ConfirmPendingPurchase(const std::string& transactionId) override {
        // Decide() updates the order record, and the log line is written only if it reports
        // success.
        if (store_.orders_.Decide(transactionId, "confirmed"))
            Engine::Debug::Log("Local store: purchase " + transactionId + " confirmed");
    }
    void RefundPendingPurchase(const std::string& transactionId) override {
        if (store_.orders_.Decide(transactionId, "refunded"))
            Engine::Debug::Log("Local store: purchase " + transactionId + " refunded");
    }

    LocalStore& store_;
    S::StoreListener* listener;  // null once forgotten
    // Filled in Initialize() before the controller is handed out and not resized afterwards, so
    // pointers to its elements stay valid.
    std::vector<S::Product> products;
};

// orders_ is built from settings_, not from the moved-from parameter, so settings_ must be
// declared before it in the class.
LocalStore::LocalStore(Engine::Runtime& runtime, LocalStoreSettings settings)
    : runtime_(runtime), settings_(std::move(settings)), orders_(settings_.dataFolder) {
    if (!settings_.clock) settings_.clock = SystemMilliseconds;
    if (settings_.latencyFrames < 1) settings_.latencyFrames = 1;
    const std::filesystem::path keyFile = KeyFile();
    std::error_code ec;
    // Three cases: with no key file, making the key is put off until Signer() is first asked; an
    // existing file is loaded now; one that cannot be loaded leaves the reason in error_.
    if (ReceiptSigner::Prepare(keyFile); !std::filesystem::exists(keyFile, ec))
        keyDeferred_ = true;
    else if (auto signer = ReceiptSigner::LoadOrCreate(keyFile))
        signer_ = std::move(*signer);
    else
        error_ = signer.error();
    // A key error is kept in preference to one from the purchase record.
    if ((signer_ || keyDeferred_) && !orders_.Usable()) error_ = "purchase record: " + orders_.OpenError();
    if (!Usable()) Engine::Debug::LogError("Local store unavailable: " + error_);
    // A missing catalog does not make the store unusable: catalog_ stays empty, so the products
    // asked for come out as unavailable.
    if (auto catalog = BackendDetail::LoadCatalog(settings_.catalogFile))
        catalog_ = std::move(catalog->items);
    else
        Engine::Debug::LogError("Local store catalog not loaded: " + catalog.error());
    runtime_.AddSystem(this);
}

LocalStore::~LocalStore() {
    runtime_.RemoveSystem(this);
    // Cleared only if it is still this store, so another client installed meanwhile is left alone.
    if (S::DefaultClient() == this) S::SetDefaultClient(nullptr);
}

LocalStore& LocalStore::Install(Engine::Runtime& runtime, LocalStoreSettings settings) {
    auto& host = runtime.OwnedSystem<StoreHost>();
    // The old store goes before the new one is built, so the two do not hold the same data folder
    // at once, and its destructor does not run after the new client is set. References to the old
    // store end here.
    host.store.reset();
    host.store = std::make_unique<LocalStore>(runtime, std::move(settings));
    S::SetDefaultClient(host.store.get());
    return *host.store;
}

std::filesystem::path LocalStore::KeyFile() const {
    return settings_.dataFolder / "store_key.pem";
}

// Makes a deferred key on first need; null when there is no usable key.
ReceiptSigner* LocalStore::Signer() {
    if (signer_ || !keyDeferred_) return signer_.get();
    // Cleared before the attempt, so a failed one is not repeated: later calls return null at the
    // top.
    keyDeferred_ = false;
    if (auto signer = ReceiptSigner::LoadOrCreate(KeyFile())) {
        signer_ = std::move(*signer);
    } else {
        error_ = signer.error();
        Engine::Debug::LogError("Local store unavailable: " + error_);
    }
    return signer_.get();
}

// Unlike PublicKeyPem(), this does not create a key, so checking a receipt has no side effect. The
// static empty string gives the returned reference something lasting to refer to.
const std::string& LocalStore::ExistingPublicKeyPem() const {
    static const std::string none;
    return signer_ ? signer_->PublicKeyPem() : none;
}

const std::string& LocalStore::PublicKeyPem() {
    static const std::string none;
    ReceiptSigner* signer = Signer();
    return signer ? signer->PublicKeyPem() : none;
}

void LocalStore::Later(std::function<void()> answer) {
    // With a latency of 1, an answer asked for in frame 100 is due in frame 101.
    queue_.push_back({runtime_.frameCount() + settings_.latencyFrames, std::move(answer)});
}

void LocalStore::OnInput() {
    const std::int64_t frame = runtime_.frameCount();
    while (!queue_.empty() && queue_.front().dueFrame <= frame) {
        // The answer is taken off the queue before it runs, because it may call into the game,
        // which may queue more. With a latency of 1, those are due next frame and do not prolong
        // this loop.
        auto answer = std::move(queue_.front().answer);
        queue_.pop_front();
        answer();
    }
}

void LocalStore::Initialize(S::StoreListener* listener, const S::ConfigurationBuilder& configuration) {
    if (!listener) return;
    auto controller = std::make_unique<Controller>(*this, listener);
    for (const S::ProductDefinition& definition : configuration.Products()) {
        S::Product product;
        product.definition = definition;
        // A product becomes available only if a catalog item has its id and an "RM" price.
        // Otherwise it is still listed for the game, but buying it fails as ProductUnavailable.
        for (const auto& item : catalog_) {
            if (item.itemId != definition.id) continue;
            const auto price = item.virtualCurrencyPrices.find("RM");
            if (price == item.virtualCurrencyPrices.end()) break;
            product.availableToPurchase = true;
            // A stored price of 499 is shown as "4.99".
            product.metadata = {settings_.currencyCode, DecimalText(price->second), item.displayName};
        }
        controller->products.push_back(std::move(product));
    }
    // The plain pointer is taken before ownership moves. The controller itself stays put when the
    // list grows, so queued answers can hold this pointer.
    Controller* made = controller.get();
    controllers_.push_back(std::move(controller));
    // Whether the store works is settled at the time of the call, not when the answer runs.
    const bool usable = Usable();
    Later([this, made, usable] {
        // Forget() may have run while this answer was waiting.
        if (!made->listener) return;
        if (!usable)
            return made->listener->OnInitializeFailed(S::InitializationFailureReason::PurchasingUnavailable);
        if (made->products.empty())
            return made->listener->OnInitializeFailed(S::InitializationFailureReason::NoProductsAvailable);
        // The game gets its controller first, so it is ready when pending purchases arrive right
        // after.
        made->listener->OnInitialized(made, &extensions_);
        HandBackPending(*made);
    });
}

void LocalStore::HandBackPending(Controller& controller) {
    for (const StoreOrder& order : orders_.Pending()) {
        // Tested again for each order, since the game may call Forget() while it handles the
        // previous one.
        if (!controller.listener) return;
        S::Product* product = controller.Find(order.productId);
        // An order for a product this listener did not ask for stays pending.
        if (!product) continue;
        Engine::Debug::Log("Local store: purchase " + order.orderId + " is still pending");
        Process(controller, *product, order);
    }
}

// Needs a listener that is still set. The receipt and transaction id are put on the product first,
// as the game reads them from there. On Complete the order is confirmed at once; otherwise it
// waits for ConfirmPendingPurchase() or RefundPendingPurchase().
void LocalStore::Process(Controller& controller, S::Product& product, const StoreOrder& order) {
    product.receipt = order.receipt;
    product.transactionID = order.orderId;
    const S::PurchaseProcessingResult result = controller.listener->ProcessPurchase({&product});
    if (result == S::PurchaseProcessingResult::Complete)
        orders_.Decide(order.orderId, "confirmed");
    else
        Engine::Debug::Log("Local store: purchase " + order.orderId + " left pending by the game");
}

void LocalStore::Forget(S::StoreListener* listener) {
    for (auto& controller : controllers_)
        if (controller->listener == listener) controller->listener = nullptr;
}

// Returns an empty string when there is no signing key, which Charge() treats as a failed payment.
// On success transactionId is set as well.
std::string LocalStore::MakeReceipt(const std::string& productId, std::string& transactionId) {
    ReceiptSigner* signer = Signer();
    if (!signer) return {};
    // The id is a running count and 16 random hex digits, as in "LOCAL.1-" followed by the digits.
    transactionId = "LOCAL." + std::to_string(++ordersMade_) + "-" + RandomHex(8);
    const nlohmann::json data = {{"orderId", transactionId}, {"packageName", settings_.packageName},
                                 {"productId", productId},   {"purchaseTime", settings_.clock()},
                                 {"purchaseState", 0},       {"purchaseToken", RandomHex(16)}};
    // The signature covers exactly these bytes, so the order data travels as a string inside the
    // payload; writing it out again as an object could change the text and break the check.
    const std::string dataText = data.dump();
    const nlohmann::json payload = {{"json", dataText}, {"signature", signer->Sign(dataText)}};
    const nlohmann::json receipt = {
        {"Store", "GooglePlay"}, {"TransactionID", transactionId}, {"Payload", payload.dump()}};
    return receipt.dump();
}

// With a player prompt set, the outcome comes from its callback; otherwise, or if the item is not
// in the catalog, the preset outcome_ is used.
void LocalStore::Purchase(Controller& controller, const std::string& productId) {
    if (askPlayer_) {
        const auto item =
            std::find_if(catalog_.begin(), catalog_.end(),
                         [&](const Engine::Backend::CatalogRecord& r) { return r.itemId == productId; });
        if (item != catalog_.end()) {
            Controller* target = &controller;
            const S::Product* product = target->Find(productId);
            const std::string price =
                product ? product->metadata.localizedPriceText + " " + product->metadata.isoCurrencyCode
                        : std::string();
            // The product id is captured by value because the callback may run after this call has
            // returned.
            askPlayer_(*item, price, [this, target, productId](LocalPurchaseOutcome outcome) {
                Answer(*target, productId, outcome);
            });
            return;
        }
    }
    Answer(controller, productId, outcome_);
}

// The checks run in a set order when the answer is due: a product that is unknown or unavailable
// fails as such even if the player cancelled, and a store that cannot be used shows up as a
// declined payment. For an unknown id the listener gets a null product.
void LocalStore::Answer(Controller& controller, const std::string& productId, LocalPurchaseOutcome outcome) {
    Controller* target = &controller;
    Later([this, target, productId, outcome] {
        if (!target->listener) return;
        S::Product* product = target->Find(productId);
        if (!product || !product->availableToPurchase)
            return target->listener->OnPurchaseFailed(product, S::PurchaseFailureReason::ProductUnavailable);
        if (outcome == LocalPurchaseOutcome::Cancel)
            return target->listener->OnPurchaseFailed(product, S::PurchaseFailureReason::UserCancelled);
        if (outcome == LocalPurchaseOutcome::Fail || !Usable())
            return target->listener->OnPurchaseFailed(product, S::PurchaseFailureReason::PaymentDeclined);
        Charge(*target, *product);
    });
}

// Called with a live listener and an available product. A product with an order still pending
// cannot be charged again until that order is decided.
void LocalStore::Charge(Controller& controller, S::Product& product) {
    const std::string& productId = product.definition.id;
    for (const StoreOrder& order : orders_.Pending())
        if (order.productId == productId)
            return controller.listener->OnPurchaseFailed(&product,
                                                         S::PurchaseFailureReason::ExistingPurchasePending);
    StoreOrder order;
    order.productId = productId;
    // The price is read back from the text shown to the player, and is 0 if that text cannot be
    // read as an amount.
    order.priceMinor = S::MinorUnits(product.metadata.localizedPriceText).value_or(0);
    order.currency = product.metadata.isoCurrencyCode;
    // This also fills in order.orderId, which is passed by reference.
    order.receipt = MakeReceipt(productId, order.orderId);
    order.created = settings_.clock();
    // No charge without its record.
    if (order.receipt.empty() || !orders_.AddPending(order))
        return controller.listener->OnPurchaseFailed(&product, S::PurchaseFailureReason::PaymentDeclined);
    // At this point the order is recorded but the game has not seen it. If the process ends here,
    // HandBackPending() delivers it after a later Initialize().
    Engine::CrashPoint("store-charged");
    Process(controller, product, order);
}
}  // namespace Calvora::Services
