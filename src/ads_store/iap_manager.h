#pragma once
// A small store listener with four fixed products: three Zinnet packs and "removeads". It
// initialises the store with them once, offers one buy operation per product for shop buttons, and
// logs each outcome at info level. It credits nothing; validating and crediting is the bridge's.
//
// The controller and extensions are shared by all managers, so a manager made later finds the
// store initialised. They are let go when the manager the store answers to is destroyed, since the
// store then has no one to tell about purchases.
#include <string>

#include "platform/engine.h"
#include "platform/store.h"

namespace Calvora::Trundlo {

class IAPManager : public Engine::Component, public Engine::Store::StoreListener {
public:
    static inline const std::string SMALL_ZINNETS = "smallzinnets";
    static inline const std::string MEDIUM_ZINNETS = "mediumzinnets";
    static inline const std::string LARGE_ZINNETS = "largezinnets";
    static inline const std::string PRODUCT_REMOVEADS = "removeads";

    static IAPManager* _instance() { return instance_; }
    static void Set_instance(IAPManager* manager) { instance_ = manager; }

    void InitializePurchasing();
    void BuySmallZinnets();
    void BuyMediumZinnets();
    void BuyLargeZinnets();
    void RemoveAds();

    // The store listener.
    void OnInitialized(Engine::Store::StoreController* controller,
                       Engine::Store::ExtensionProvider* extensions) override;
    void OnInitializeFailed(Engine::Store::InitializationFailureReason error) override;
    Engine::Store::PurchaseProcessingResult ProcessPurchase(
        const Engine::Store::PurchaseEventArgs& args) override;
    void OnPurchaseFailed(const Engine::Store::Product* product,
                          Engine::Store::PurchaseFailureReason failureReason) override;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    bool IsInitialized() const;
    void BuyProductID(const std::string& productId);

    static inline Engine::Store::StoreController* m_StoreController = nullptr;
    static inline Engine::Store::ExtensionProvider* m_StoreExtensionProvider = nullptr;
    // The manager the store was initialised with, whose going ends the shared controller.
    static inline IAPManager* listener_ = nullptr;
    static inline IAPManager* instance_ = nullptr;
};

}  // namespace Calvora::Trundlo
