// The bridge's shop side: catalog and inventory, owned items, purchases in Zinnets, and the
// crediting of Zinnet packs found in the inventory, and the store listener.
//
// Real money: the store's purchase is left pending and written to the money journal; the journal's
// steps then validate the receipt, consume the pack and credit it (keld_bridge_money.cpp), and only
// then is the store's purchase confirmed. A pack found in the inventory that no journal entry knows
// is journaled and credited the same way. The purchase popup opened by a real-money buy is closed
// with Success once the pack is credited, with Fail when the store fails the purchase, the backend
// refuses its receipt or the award fails (the pack is credited when a retry gets through).
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>

#include "bridge/keld_bridge.h"
#include "bridge/money_keys.h"
#include "bridge/purchase_receipts.h"
#include "platform/crash_point.h"
#include "wallet/transfer_api_request.h"
#include "wallet/zinnets.h"

namespace Calvora {

namespace {
using namespace Engine::Backend;

namespace Store = Engine::Store;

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

bool KeldBridge::IsPurchaseInFlight(const std::string& itemId) {
    return _instance && _instance->buying_.count(itemId) > 0;
}

void KeldBridge::Buy(const CatalogRecord& item, CurrencyType currencyType) {
    // Not re-entrant: a second press while the first purchase is under way buys nothing more.
    if (buying_.count(item.itemId)) return;
    if (!item.usageCount && IsInInventory(item.itemId)) {
        LogMessage(item.displayName + " is owned already", true);
        return;
    }
    buying_.insert(item.itemId);
    UpdatePurchaseStatus(PurchaseStatus::Begin);
    if (currencyType == CurrencyType::RM) return BuyProductID(item.itemId);
    const auto price = item.virtualCurrencyPrices.find(std::string(CurrencyTypeName(currencyType)));
    if (price == item.virtualCurrencyPrices.end()) {
        // Nothing to pay with: the purchase cannot go on.
        Engine::Debug::LogError("No " + std::string(CurrencyTypeName(currencyType)) + " price for " +
                                item.itemId);
        buying_.erase(item.itemId);
        return UpdatePurchaseStatus(PurchaseStatus::Fail);
    }
    if (balance < static_cast<std::int64_t>(price->second)) {
        buying_.erase(item.itemId);
        LogMessage("Insufficient Zinnets", true);
        return;
    }
    JournalEntry opening =
        NewEntry("zn-" + RandomKey(), "item", item.itemId, static_cast<std::int64_t>(price->second), "pay");
    opening.data = nlohmann::json{{"description", item.displayName},
                                  {"catalogVersion", item.catalogVersion},
                                  {"user", currentUser ? currentUser->userId : std::string()}}
                       .dump();
    const std::optional<JournalEntry> entry = Engine::MoneyJournal::Open(opening);
    if (!entry) {
        buying_.erase(item.itemId);
        LogMessage("Purchase not started: the purchase record cannot be written", true);
        return UpdatePurchaseStatus(PurchaseStatus::Fail);
    }
    Engine::CrashPoint("item-journaled");
    StepEntry(*entry);
}

void KeldBridge::UpdatePurchaseStatus(PurchaseStatus status) {
    Engine::Debug::Log(std::string(PurchaseStatusName(status)));
    if (OnPurchaseStatusChanged.HasSubscribers()) OnPurchaseStatusChanged.Raise(status);
}

void KeldBridge::PayZinnets(std::int32_t amount, const std::string& description,
                            const std::string& idempotencyKey,
                            const std::function<void(const std::string& hash)>& onSuccess,
                            const std::function<void(const std::string& error)>& onFailure) {
    ZinnetsSDK::Zinnets* wallet = ZinnetsSDK::Zinnets::Instance;
    if (!wallet) {
        Engine::Debug::LogError("Zinnets Transaction fail: No wallet client");
        if (onFailure) onFailure("No wallet client");
        return;
    }
    auto request = std::make_shared<ZinnetsSDK::TransferAPIRequest>(
        amount, description,
        [onSuccess](const std::string& hash) {
            Engine::Debug::Log("Paid zinnets successfully: " + hash);
            if (onSuccess) onSuccess(hash);
        },
        [onFailure](const std::string& error) {
            Engine::Debug::LogError("Zinnets Transaction fail: " + error);
            if (onFailure) onFailure(error);
        });
    request->idempotencyKey = idempotencyKey;
    wallet->CreateTransfer(std::move(request));
}

void KeldBridge::BuyProductID(const std::string& productId) {
    if (!m_StoreController) {
        buying_.erase(productId);
        Engine::Debug::LogError("IAP Service is not initialized!");
        return;
    }
    storePurchaseOpen_ = true;
    storePurchaseItems_.insert(productId);
    m_StoreController->InitiatePurchase(productId);
}

void KeldBridge::CloseStorePurchase(PurchaseStatus status) {
    if (!storePurchaseOpen_) return;
    storePurchaseOpen_ = false;
    for (const std::string& item : storePurchaseItems_) buying_.erase(item);
    storePurchaseItems_.clear();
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
    const auto pending = Store::PurchaseProcessingResult::Pending;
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
    const std::string& order = product->transactionID;
    // The guard against a second credit: a purchase the journal has closed was delivered (or
    // refused) before, and its confirmation to the store is what got lost.
    if (const auto known = Engine::MoneyJournal::Find(order)) {
        if (!known->IsOpen()) {
            Engine::Debug::Log("Purchase " + order + " was settled before (" + known->outcome + ")");
            if (known->outcome.rfind("refused", 0) == 0) {
                m_StoreController->RefundPendingPurchase(order);
                return pending;
            }
            return complete;
        }
        // Still in flight: the replay after login takes it on.
        if (!isStartupSequence) StepEntry(*known);
        return pending;
    }
    const GooglePurchase purchase = GooglePurchase::FromJson(product->receipt);
    const std::string& receiptProduct = purchase.PayloadData.JsonData.productId;
    const auto refuse = [&](const std::string& why) {
        Engine::Debug::LogError(why);
        m_StoreController->RefundPendingPurchase(order);
        CloseStorePurchase(PurchaseStatus::Fail);
        return pending;
    };
    if (receiptProduct != product->definition.id)
        // A receipt for something else must not pay for this product.
        return refuse("Receipt of transaction " + order + " is for '" + receiptProduct + "', not '" +
                      product->definition.id + "': not validated");
    const auto price = Store::MinorUnits(product->metadata.localizedPriceText);
    if (!price)
        return refuse("Price '" + product->metadata.localizedPriceText + "' of " + product->definition.id +
                      " is not a decimal number: not validated");
    const auto award = awardAmounts.find(product->definition.id);
    if (award == awardAmounts.end())
        return refuse("No Zinnets award for " + product->definition.id + ": purchase " + order + " refunded");
    JournalEntry opening = NewEntry(order, "pack", product->definition.id, award->second, "validate");
    opening.data = nlohmann::json{{"currencyCode", product->metadata.isoCurrencyCode},
                                  {"purchasePrice", *price},
                                  {"receiptJson", purchase.PayloadData.json},
                                  {"signature", purchase.PayloadData.signature}}
                       .dump();
    const std::optional<JournalEntry> entry = Engine::MoneyJournal::Open(opening);
    if (!entry) {
        // Left pending: the store hands it over again at the next start.
        Engine::Debug::LogError("Purchase " + order + " not recorded: the journal cannot be written");
        CloseStorePurchase(PurchaseStatus::Fail);
        return pending;
    }
    Engine::CrashPoint("pack-journaled");
    if (!isStartupSequence) StepEntry(*entry);
    return pending;
}

void KeldBridge::ConsumeZinnetPurchasedInInventory() {
    if (!inventory) return;
    const std::vector<JournalEntry> known = Engine::MoneyJournal::Entries(false);
    for (const JournalEntry& entry : known)
        // A validation in flight is about to name its instance; the inventory may list it already.
        if (entry.IsOpen() && entry.kind == "pack" && entry.step == "validate") return;
    for (const InventoryRecord& record : *inventory) {
        if (!record.remainingUses || *record.remainingUses <= 0) continue;
        const bool journaled = std::any_of(known.begin(), known.end(), [&](const JournalEntry& entry) {
            return entry.instance == record.itemInstanceId;
        });
        if (journaled) continue;
        const auto award = awardAmounts.find(record.itemId);
        if (award == awardAmounts.end()) {
            // Consuming it would destroy what was bought without paying anything for it.
            Engine::Debug::LogError("No Zinnets award for " + record.itemId + ": instance " +
                                    record.itemInstanceId + " left unconsumed");
            continue;
        }
        JournalEntry opening =
            NewEntry("instance:" + record.itemInstanceId, "pack", record.itemId, award->second, "consume");
        opening.instance = record.itemInstanceId;
        opening.data = nlohmann::json{{"uses", *record.remainingUses}}.dump();
        const std::optional<JournalEntry> entry = Engine::MoneyJournal::Open(opening);
        if (entry && entry->IsOpen()) StepEntry(*entry);
    }
}

}  // namespace Calvora
