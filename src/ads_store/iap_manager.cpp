/*
 * Connects shop buttons to the store and logs what comes back. Start leads to
 * InitializePurchasing, which hands the product list to the store; OnInitialized then fills the
 * shared pointers, and until that happens BuyProductID turns purchases away. A purchase that is
 * started ends in ProcessPurchase or OnPurchaseFailed.
 */
#include "ads_store/iap_manager.h"

#include "platform/log.h"

namespace Calvora::Trundlo {

namespace Store = Engine::Store;

void IAPManager::Awake() {
    Set_instance(this);
}

void IAPManager::Start() {
    // Skipped when another manager's initialisation has already filled the shared controller.
    if (!m_StoreController) InitializePurchasing();
}

void IAPManager::OnDestroy() {
    if (Store::Client* store = Store::DefaultClient()) store->Forget(this);
    // Only the manager the store reports to clears the shared pointers. If A initialised the store
    // and B is destroyed, buying still works; once A is destroyed, IsInitialized is false and the
    // next InitializePurchasing starts over.
    if (listener_ == this) {
        listener_ = nullptr;
        m_StoreController = nullptr;
        m_StoreExtensionProvider = nullptr;
    }
    if (instance_ == this) instance_ = nullptr;
}

bool IAPManager::IsInitialized() const {
    return m_StoreController != nullptr && m_StoreExtensionProvider != nullptr;
}

void IAPManager::InitializePurchasing() {
    if (IsInitialized()) return;
    auto configuration = Store::ConfigurationBuilder::Instance(Store::StoreModule::Default);
    for (const std::string* id : {&SMALL_ZINNETS, &MEDIUM_ZINNETS, &LARGE_ZINNETS, &PRODUCT_REMOVEADS})
        configuration.AddProduct(*id, Store::ProductType::Consumable);
    Store::Client* store = Store::DefaultClient();
    // Nothing has been stored at this point, so a later call can try again.
    if (!store) {
        Engine::Debug::Log("OnInitializeFailed InitializationFailureReason:PurchasingUnavailable");
        return;
    }
    listener_ = this;
    store->Initialize(this, configuration);
}

void IAPManager::BuySmallZinnets() {
    BuyProductID(SMALL_ZINNETS);
}
void IAPManager::BuyMediumZinnets() {
    BuyProductID(MEDIUM_ZINNETS);
}
void IAPManager::BuyLargeZinnets() {
    BuyProductID(LARGE_ZINNETS);
}
void IAPManager::RemoveAds() {
    BuyProductID(PRODUCT_REMOVEADS);
}

void IAPManager::BuyProductID(const std::string& productId) {
    // A purchase asked for too early is dropped, not remembered until the store is ready.
    if (!IsInitialized()) {
        Engine::Debug::Log("BuyProductID FAIL. Not initialized.");
        return;
    }
    const Store::Product* product = m_StoreController->WithID(productId);
    // The null test must come first, as WithID may find no product for the id.
    if (!product || !product->availableToPurchase) {
        Engine::Debug::Log(
            "BuyProductID: FAIL. Not purchasing product, either is not found or is not available for "
            "purchase");
        return;
    }
    Engine::Debug::Log("Purchasing product asychronously: '" + product->definition.id + "'");
    m_StoreController->InitiatePurchase(product->definition.id);
}

void IAPManager::OnInitialized(Store::StoreController* controller, Store::ExtensionProvider* extensions) {
    Engine::Debug::Log("OnInitialized: PASS");
    // From here on IsInitialized holds for all managers, not just this one, because both pointers
    // are static.
    m_StoreController = controller;
    m_StoreExtensionProvider = extensions;
}

void IAPManager::OnInitializeFailed(Store::InitializationFailureReason error) {
    Engine::Debug::Log("OnInitializeFailed InitializationFailureReason:" +
                       std::string(Store::InitializationFailureReasonName(error)));
}

Store::PurchaseProcessingResult IAPManager::ProcessPurchase(const Store::PurchaseEventArgs& args) {
    // An event without a product gives an empty id, which ends in the unrecognized branch.
    const std::string id = args.purchasedProduct ? args.purchasedProduct->definition.id : std::string();
    if (id == SMALL_ZINNETS || id == MEDIUM_ZINNETS || id == LARGE_ZINNETS || id == PRODUCT_REMOVEADS)
        Engine::Debug::Log("ProcessPurchase: PASS. Product: '" + id + "'");
    else
        Engine::Debug::Log("ProcessPurchase: FAIL. Unrecognized product: '" + id + "'");
    return Store::PurchaseProcessingResult::Complete;
}

// Logs the store's own id for the product, where ProcessPurchase logs the id the game uses; a null
// product leaves the name empty.
void IAPManager::OnPurchaseFailed(const Store::Product* product, Store::PurchaseFailureReason failureReason) {
    Engine::Debug::Log(
        "OnPurchaseFailed: FAIL. Product: '" +
        (product ? product->definition.storeSpecificId : std::string()) +
        "', PurchaseFailureReason: " + std::string(Store::PurchaseFailureReasonName(failureReason)));
}

}  // namespace Calvora::Trundlo
