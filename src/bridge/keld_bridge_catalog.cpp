// The bridge's shop side: catalog and inventory, owned items, purchases in Zinnets, and the
// crediting of Zinnet packs found in the inventory, and the store listener.
//
// Real money: the store's purchase is validated by the backend, which puts the item into the
// inventory; the inventory answer then consumes the pack and credits it only once its consume has
// succeeded. A consumed instance is noted in the preferences before its award, so neither a second
// inventory answer nor a later run credits it again. The purchase popup opened by a real-money buy
// is closed with Success once the pack is credited, with Fail when the store fails the purchase or
// the backend refuses its receipt.
#include <memory>
#include <string>

#include "bridge/keld_bridge.h"
#include "bridge/purchase_receipts.h"
#include "platform/prefs.h"
#include "wallet/transfer_api_request.h"
#include "wallet/zinnets.h"

namespace Calvora {

namespace {
using namespace Engine::Backend;

namespace Store = Engine::Store;

// Preference noting that an item instance has been consumed and credited.
std::string CreditedKey(const std::string& itemInstanceId) {
    return "KeldBridge.credited." + itemInstanceId;
}

BackendError NoBackend() {
    return {ErrorCode::ServiceUnavailable, "No game backend", "No game backend client is installed"};
}
}  // namespace

void KeldBridge::FetchCatalogItems() {
    Client* backend = DefaultClient();
    if (!backend) return OnVantaroError(NoBackend());
    backend->GetCatalogItems({},
                             Bound([this](const GetCatalogItemsResult& r) { FetchCatalogItemsSuccess(r); }),
                             Bound([this](const BackendError& e) { OnVantaroError(e); }));
}

void KeldBridge::FetchCatalogItemsSuccess(const GetCatalogItemsResult& catalogItemsResult) {
    LogMessage("Fetched Catalog Items", false);
    catalog = catalogItemsResult.catalog;
    if (OnCatalogUpdated.HasSubscribers()) OnCatalogUpdated.Raise(catalog);
    if (!isStartupSequence) return;
    auto configuration = Store::ConfigurationBuilder::Instance(Store::StoreModule::GooglePlay);
    for (const CatalogRecord& item : catalog)
        configuration.AddProduct(item.itemId, Store::ProductType::Consumable);
    if (Store::Client* store = Store::DefaultClient())
        store->Initialize(this, configuration);
    else
        Engine::Debug::LogWarning("No store client: real-money purchases are unavailable");
    FetchUserInventory();
}

void KeldBridge::FetchUserInventory() {
    Client* backend = DefaultClient();
    if (!backend) return OnVantaroError(NoBackend());
    backend->GetUserInventory(
        {}, Bound([this](const GetUserInventoryResult& r) { FetchUserInventorySuccess(r); }),
        Bound([this](const BackendError& e) { OnVantaroError(e); }));
}

void KeldBridge::FetchUserInventorySuccess(const GetUserInventoryResult& result) {
    inventory = result.inventory;
    // The shop re-reads which items are owned.
    if (OnCatalogUpdated.HasSubscribers()) OnCatalogUpdated.Raise(catalog);
    if (isStartupSequence)
        AuthenticateZinnets();
    else
        ConsumeZinnetPurchasedInInventory();
}

const Engine::Store::Product* KeldBridge::StoreProduct(const std::string& productId) {
    if (!_instance || !_instance->m_StoreController) return nullptr;
    return _instance->m_StoreController->WithID(productId);
}

bool KeldBridge::IsInInventory(const std::string& itemId) {
    if (!_instance || !_instance->inventory) return false;
    for (const InventoryRecord& record : *_instance->inventory)
        if (record.itemId == itemId) return true;
    return false;
}

void KeldBridge::BuyItem(const CatalogRecord& item, CurrencyType currencyType) {
    if (_instance) _instance->Buy(item, currencyType);
}

void KeldBridge::Buy(const CatalogRecord& item, CurrencyType currencyType) {
    UpdatePurchaseStatus(PurchaseStatus::Begin);
    const auto price = item.virtualCurrencyPrices.find(std::string(CurrencyTypeName(currencyType)));
    if (currencyType == CurrencyType::RM) return BuyProductID(item.itemId);
    if (price == item.virtualCurrencyPrices.end()) {
        // Nothing to pay with: the purchase cannot go on.
        Engine::Debug::LogError("No " + std::string(CurrencyTypeName(currencyType)) + " price for " +
                                item.itemId);
        return UpdatePurchaseStatus(PurchaseStatus::Fail);
    }
    PayZinnets(static_cast<std::int32_t>(price->second), item.displayName, Bound([this, item, currencyType] {
                   RefreshUserBalance();
                   VantaroPurchase(item, currencyType);
               }),
               Bound([this] { UpdatePurchaseStatus(PurchaseStatus::Fail); }));
}

void KeldBridge::UpdatePurchaseStatus(PurchaseStatus status) {
    Engine::Debug::Log(std::string(PurchaseStatusName(status)));
    if (OnPurchaseStatusChanged.HasSubscribers()) OnPurchaseStatusChanged.Raise(status);
}

void KeldBridge::PayZinnets(std::int32_t amount, const std::string& description, Callback onSuccess,
                            Callback onFailure) {
    if (balance < amount) {
        LogMessage("Insufficient Zinnets", true);
        return;
    }
    ZinnetsSDK::Zinnets* wallet = ZinnetsSDK::Zinnets::Instance;
    if (!wallet) {
        Engine::Debug::LogError("Zinnets Transaction fail: No wallet client");
        if (onFailure) onFailure();
        return;
    }
    wallet->CreateTransfer(std::make_shared<ZinnetsSDK::TransferAPIRequest>(
        amount, description,
        [onSuccess](const std::string& hash) {
            Engine::Debug::Log("Paid zinnets successfully: " + hash);
            if (onSuccess) onSuccess();
        },
        [onFailure](const std::string& error) {
            Engine::Debug::LogError("Zinnets Transaction fail: " + error);
            if (onFailure) onFailure();
        }));
}

void KeldBridge::VantaroPurchase(const CatalogRecord& item, CurrencyType) {
    Client* backend = DefaultClient();
    auto fail = Bound([this](const BackendError& e) {
        Engine::Debug::LogError(e.message);
        UpdatePurchaseStatus(PurchaseStatus::Fail);
    });
    if (!backend) return fail(NoBackend());
    backend->PurchaseItem({.catalogVersion = item.catalogVersion,
                           .itemId = item.itemId,
                           .price = 0,
                           .virtualCurrency = std::string(kCurrencyGrant)},
                          Bound([this](const PurchaseItemResult&) {
                              UpdatePurchaseStatus(PurchaseStatus::Success);
                              FetchUserInventory();
                          }),
                          fail);
}

void KeldBridge::BuyProductID(const std::string& productId) {
    if (!m_StoreController) {
        Engine::Debug::LogError("IAP Service is not initialized!");
        return;
    }
    storePurchaseOpen_ = true;
    m_StoreController->InitiatePurchase(productId);
}

void KeldBridge::CloseStorePurchase(PurchaseStatus status) {
    if (!storePurchaseOpen_) return;
    storePurchaseOpen_ = false;
    UpdatePurchaseStatus(status);
}

void KeldBridge::OnInitialized(Store::StoreController* controller, Store::ExtensionProvider*) {
    m_StoreController = controller;
}

void KeldBridge::OnInitializeFailed(Store::InitializationFailureReason reason) {
    Engine::Debug::LogError(std::string(Store::InitializationFailureReasonName(reason)));
}

void KeldBridge::OnPurchaseFailed(const Store::Product* product, Store::PurchaseFailureReason reason) {
    Engine::Debug::LogError(
        "OnPurchaseFailed: FAIL. Product: '" +
        (product ? product->definition.storeSpecificId : std::string()) +
        "', PurchaseFailureReason: " + std::string(Store::PurchaseFailureReasonName(reason)));
    CloseStorePurchase(PurchaseStatus::Fail);
}

Store::PurchaseProcessingResult KeldBridge::ProcessPurchase(const Store::PurchaseEventArgs& e) {
    const auto complete = Store::PurchaseProcessingResult::Complete;
    if (!m_StoreController) return complete;
    const Store::Product* product = e.purchasedProduct;
    if (!product) {
        Engine::Debug::LogWarning("Attempted to process purchasewith unknown product. Ignoring");
        return complete;
    }
    if (!product->hasReceipt()) {
        Engine::Debug::LogWarning("Attempted to process purchase with no receipt: ignoring");
        return complete;
    }
    Engine::Debug::Log("Processing transaction: " + product->transactionID);
    const GooglePurchase purchase = GooglePurchase::FromJson(product->receipt);
    const std::string& receiptProduct = purchase.PayloadData.JsonData.productId;
    if (receiptProduct != product->definition.id) {
        // A receipt for something else must not pay for this product.
        Engine::Debug::LogError("Receipt of transaction " + product->transactionID + " is for '" +
                                receiptProduct + "', not '" + product->definition.id + "': not validated");
        CloseStorePurchase(PurchaseStatus::Fail);
        return complete;
    }
    const auto price = Store::MinorUnits(product->metadata.localizedPriceText);
    if (!price) {
        Engine::Debug::LogError("Price '" + product->metadata.localizedPriceText + "' of " +
                                product->definition.id + " is not a decimal number: not validated");
        CloseStorePurchase(PurchaseStatus::Fail);
        return complete;
    }
    Client* backend = DefaultClient();
    auto refused = Bound([this](const BackendError& error) {
        Engine::Debug::Log("Validation failed: " + error.report);
        CloseStorePurchase(PurchaseStatus::Fail);
    });
    if (!backend) {
        refused(NoBackend());
        return complete;
    }
    backend->ValidateStoreReceipt({.currencyCode = product->metadata.isoCurrencyCode,
                                   .purchasePrice = *price,
                                   .receiptJson = purchase.PayloadData.json,
                                   .signature = purchase.PayloadData.signature,
                                   .catalogVersion = {}},
                                  Bound([this](const ValidateStoreReceiptResult&) {
                                      Engine::Debug::Log("Validation successful!");
                                      FetchUserInventory();
                                  }),
                                  refused);
    return complete;
}

void KeldBridge::ConsumeZinnetPurchasedInInventory() {
    if (!inventory) return;
    for (const InventoryRecord& record : *inventory) {
        if (!record.remainingUses || *record.remainingUses <= 0) continue;
        if (consumedInstances_.count(record.itemInstanceId)) continue;
        if (Engine::PlayerPrefs::GetInt(CreditedKey(record.itemInstanceId)) == 1) continue;
        if (awardAmounts.find(record.itemId) == awardAmounts.end()) {
            // Consuming it would destroy what was bought without paying anything for it.
            Engine::Debug::LogError("No Zinnets award for " + record.itemId + ": instance " +
                                    record.itemInstanceId + " left unconsumed");
            continue;
        }
        consumedInstances_.insert(record.itemInstanceId);
        ConsumePurchased(record);
    }
}

void KeldBridge::ConsumePurchased(const InventoryRecord& record) {
    Client* backend = DefaultClient();
    if (!backend) {
        consumedInstances_.erase(record.itemInstanceId);
        return OnVantaroError(NoBackend());
    }
    const std::string instance = record.itemInstanceId;
    const std::string itemId = record.itemId;
    backend->ConsumeItem(
        {.itemInstanceId = record.itemInstanceId, .consumeCount = *record.remainingUses},
        Bound([this, instance, itemId](const ConsumeItemResult& r) {
            Engine::Debug::Log("Successfully consumed: {\"ItemInstanceId\":\"" + r.itemInstanceId +
                               "\",\"RemainingUses\":" + std::to_string(r.remainingUses) + "}");
            // Noted before the award: a lost award is a support case, a repeated one is money.
            Engine::PlayerPrefs::SetInt(CreditedKey(instance), 1);
            consumedInstances_.erase(instance);
            const auto award = awardAmounts.find(itemId);
            if (award != awardAmounts.end()) AwardZinnets(award->second);
        }),
        Bound([this, instance](const BackendError& e) {
            // Not consumed: a later inventory answer may try again.
            consumedInstances_.erase(instance);
            OnVantaroError(e);
        }));
}

void KeldBridge::AwardZinnets(std::int32_t amount) {
    ZinnetsSDK::Zinnets* wallet = ZinnetsSDK::Zinnets::Instance;
    if (!wallet) {
        LogMessage("OnAwardZinnetsFailed: No wallet client", false);
        return CloseStorePurchase(PurchaseStatus::Fail);
    }
    wallet->AwardZinnets(amount, Bound([this](const std::string& hash) {
                             LogMessage("Zinnets awarded: " + hash, false);
                             RefreshUserBalance();
                             CloseStorePurchase(PurchaseStatus::Success);
                         }),
                         Bound([this](const std::string& error) {
                             LogMessage("OnAwardZinnetsFailed: " + error, false);
                             CloseStorePurchase(PurchaseStatus::Fail);
                         }));
}

}  // namespace Calvora
