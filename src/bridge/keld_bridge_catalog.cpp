// The bridge's shop side: catalog and inventory, owned items, purchases in Zinnets, and the
// crediting of Zinnet packs found in the inventory.
#include <memory>
#include <string>

#include "bridge/keld_bridge.h"
#include "wallet/transfer_api_request.h"
#include "wallet/zinnets.h"

namespace Calvora {

namespace {
using namespace Engine::Backend;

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
    // The store client is not joined up yet: registering the products is where it would start.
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

void KeldBridge::BuyProductID(const std::string& /*productId*/) {
    // No store client yet: the real-money path ends here, as it does before the store is ready.
    Engine::Debug::LogError("IAP Service is not initialized!");
}

void KeldBridge::ConsumeZinnetPurchasedInInventory() {
    if (!inventory) return;
    for (const InventoryRecord& record : *inventory) {
        if (!record.remainingUses || *record.remainingUses <= 0) continue;
        if (!consumedInstances_.insert(record.itemInstanceId).second) continue;
        ConsumePurchased(record);
        const auto award = awardAmounts.find(record.itemId);
        if (award == awardAmounts.end()) {
            Engine::Debug::LogWarning("No Zinnets award for " + record.itemId);
            continue;
        }
        AwardZinnets(award->second);
    }
}

void KeldBridge::ConsumePurchased(const InventoryRecord& record) {
    Client* backend = DefaultClient();
    if (!backend) return OnVantaroError(NoBackend());
    backend->ConsumeItem(
        {.itemInstanceId = record.itemInstanceId, .consumeCount = *record.remainingUses},
        [](const ConsumeItemResult& r) {
            Engine::Debug::Log("Successfully consumed: {\"ItemInstanceId\":\"" + r.itemInstanceId +
                               "\",\"RemainingUses\":" + std::to_string(r.remainingUses) + "}");
        },
        Bound([this](const BackendError& e) { OnVantaroError(e); }));
}

void KeldBridge::AwardZinnets(std::int32_t amount) {
    ZinnetsSDK::Zinnets* wallet = ZinnetsSDK::Zinnets::Instance;
    if (!wallet) return LogMessage("OnAwardZinnetsFailed: No wallet client", false);
    wallet->AwardZinnets(
        amount, Bound([this](const std::string& hash) {
            LogMessage("Zinnets awarded: " + hash, false);
            RefreshUserBalance();
        }),
        Bound([this](const std::string& error) { LogMessage("OnAwardZinnetsFailed: " + error, false); }));
}

}  // namespace Calvora
