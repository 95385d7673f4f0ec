#pragma once
// The phone's in-app store as game code reaches it: a configuration naming a store module and the
// products to offer, initialisation with a listener, the controller's products and the start of a
// purchase. Every answer (initialised, purchase processed or failed) arrives in a later frame, on
// the main thread, through the listener given to Initialize.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Store {

enum class StoreModule { Default, GooglePlay };
enum class ProductType { Consumable, NonConsumable, Subscription };
enum class InitializationFailureReason { PurchasingUnavailable, NoProductsAvailable, AppNotKnown };
enum class PurchaseFailureReason {
    PurchasingUnavailable,
    ExistingPurchasePending,
    ProductUnavailable,
    SignatureInvalid,
    UserCancelled,
    PaymentDeclined,
    DuplicateTransaction,
    Unknown
};
enum class PurchaseProcessingResult { Complete, Pending };

inline std::string_view InitializationFailureReasonName(InitializationFailureReason reason) {
    switch (reason) {
        case InitializationFailureReason::PurchasingUnavailable:
            return "PurchasingUnavailable";
        case InitializationFailureReason::NoProductsAvailable:
            return "NoProductsAvailable";
        case InitializationFailureReason::AppNotKnown:
            return "AppNotKnown";
    }
    return "Unknown";
}

inline std::string_view PurchaseFailureReasonName(PurchaseFailureReason reason) {
    switch (reason) {
        case PurchaseFailureReason::PurchasingUnavailable:
            return "PurchasingUnavailable";
        case PurchaseFailureReason::ExistingPurchasePending:
            return "ExistingPurchasePending";
        case PurchaseFailureReason::ProductUnavailable:
            return "ProductUnavailable";
        case PurchaseFailureReason::SignatureInvalid:
            return "SignatureInvalid";
        case PurchaseFailureReason::UserCancelled:
            return "UserCancelled";
        case PurchaseFailureReason::PaymentDeclined:
            return "PaymentDeclined";
        case PurchaseFailureReason::DuplicateTransaction:
            return "DuplicateTransaction";
        case PurchaseFailureReason::Unknown:
            return "Unknown";
    }
    return "Unknown";
}

// A decimal price text ("0.99", "4.999", "12") in minor units, truncated toward zero, computed on
// the digits so no binary rounding creeps in (0.29 is 29). Empty for text that is no plain
// non-negative decimal or does not fit 32 bits.
inline std::optional<std::uint32_t> MinorUnits(std::string_view decimal) {
    std::uint64_t whole = 0;
    std::size_t i = 0;
    bool digits = false;
    for (; i < decimal.size() && decimal[i] >= '0' && decimal[i] <= '9'; ++i, digits = true) {
        whole = whole * 10 + static_cast<std::uint64_t>(decimal[i] - '0');
        if (whole > 0xFFFFFFFFull) return std::nullopt;
    }
    std::uint64_t cents = 0;
    int places = 0;
    if (i < decimal.size() && decimal[i] == '.') {
        for (++i; i < decimal.size() && decimal[i] >= '0' && decimal[i] <= '9'; ++i) {
            digits = true;
            if (places < 2) {
                cents = cents * 10 + static_cast<std::uint64_t>(decimal[i] - '0');
                ++places;
            }
        }
    }
    for (; places < 2; ++places) cents *= 10;
    if (!digits || i != decimal.size()) return std::nullopt;
    const std::uint64_t minor = whole * 100 + cents;
    if (minor > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(minor);
}

struct ProductDefinition {
    std::string id;               // the game's product id
    std::string storeSpecificId;  // the store's id of it; the game's id unless told otherwise
    ProductType type = ProductType::Consumable;
};

struct ProductMetadata {
    std::string isoCurrencyCode;     // ISO 4217
    std::string localizedPriceText;  // decimal number in that currency, as the store gives it: "0.99"
    std::string localizedTitle;
};

struct Product {
    ProductDefinition definition;
    ProductMetadata metadata;
    bool availableToPurchase = false;
    // Of the last purchase; empty when none.
    std::string receipt;
    std::string transactionID;

    bool hasReceipt() const { return !receipt.empty(); }
};

class ConfigurationBuilder {
public:
    static ConfigurationBuilder Instance(StoreModule module) { return ConfigurationBuilder(module); }
    ConfigurationBuilder& AddProduct(std::string id, ProductType type) {
        ProductDefinition definition{id, id, type};
        products_.push_back(std::move(definition));
        return *this;
    }
    StoreModule Module() const { return module_; }
    const std::vector<ProductDefinition>& Products() const { return products_; }

private:
    explicit ConfigurationBuilder(StoreModule module) : module_(module) {}
    StoreModule module_;
    std::vector<ProductDefinition> products_;
};

// Platform extras; the local store has none.
class ExtensionProvider {
public:
    virtual ~ExtensionProvider() = default;
};

class StoreController {
public:
    virtual ~StoreController() = default;
    virtual const std::vector<Product>& Products() const = 0;
    // Null when the configuration named no such product.
    virtual const Product* WithID(const std::string& id) const = 0;
    // The answer comes later through the listener.
    virtual void InitiatePurchase(const std::string& productId) = 0;
    // A purchase that ProcessPurchase answered Pending stays charged but unfinished: the store hands
    // it to the listener again at every initialisation until the game confirms it here, once it has
    // delivered what was bought. Confirming twice, or an unknown transaction, changes nothing.
    virtual void ConfirmPendingPurchase(const std::string& transactionId) = 0;
    // The game will never deliver a pending purchase (its receipt was refused): the store gives the
    // money back and hands it over no more.
    virtual void RefundPendingPurchase(const std::string& transactionId) = 0;
};

struct PurchaseEventArgs {
    const Product* purchasedProduct = nullptr;
};

class StoreListener {
public:
    virtual ~StoreListener() = default;
    virtual void OnInitialized(StoreController* controller, ExtensionProvider* extensions) = 0;
    virtual void OnInitializeFailed(InitializationFailureReason reason) = 0;
    // A charged purchase: new, or one left pending before (handed again after OnInitialized). Complete
    // finishes it at once; Pending leaves it to ConfirmPendingPurchase.
    virtual PurchaseProcessingResult ProcessPurchase(const PurchaseEventArgs& e) = 0;
    virtual void OnPurchaseFailed(const Product* product, PurchaseFailureReason reason) = 0;
};

class Client {
public:
    virtual ~Client() = default;
    // A new controller for `configuration`, answered to `listener` in a later frame.
    virtual void Initialize(StoreListener* listener, const ConfigurationBuilder& configuration) = 0;
    // `listener` is going away: nothing more reaches it, its controllers stay valid until the client
    // ends but start nothing.
    virtual void Forget(StoreListener* listener) = 0;
};

namespace detail {
inline Client*& DefaultClientSlot() {
    static Client* client = nullptr;
    return client;
}
}  // namespace detail

// The process's store for game code; not owned. A client being destroyed unsets itself.
inline void SetDefaultClient(Client* client) {
    detail::DefaultClientSlot() = client;
}
inline Client* DefaultClient() {
    return detail::DefaultClientSlot();
}

}  // namespace Engine::Store
