#include "bridge/catalog_item_ui.h"

#include "bridge/keld_bridge.h"
#include "platform/popups.h"

namespace Calvora {

void CatalogItemUI::SetCatalogItem(const Engine::Backend::CatalogRecord& record) {
    item = record;
    if (itemImage) itemImage->sprite = "Items/" + item.itemId;
    gameObject().SetName("Item - " + item.itemId);
    hasEnoughBalance = true;
    isInInventory = KeldBridge::IsInInventory(item.itemId);
    itemId = item.itemId;
    if (displayName) displayName->text = item.displayName;
    const auto& prices = item.virtualCurrencyPrices;
    if (auto zn = prices.find("ZN"); zn != prices.end()) {
        hasEnoughBalance = KeldBridge::Balance() > static_cast<std::int64_t>(zn->second);
        currencyType = CurrencyType::ZN;
        if (amountText) amountText->text = "Buy <sprite name=\"Zinnet\">" + std::to_string(zn->second);
    } else if (auto rm = prices.find("RM"); rm != prices.end()) {
        hasEnoughBalance = true;
        currencyType = CurrencyType::RM;
        if (amountText) amountText->text = "Buy <sprite name=\"Dollar\">" + std::to_string(rm->second);
    }
    if (buyButton) buyButton->interactable = !isInInventory && hasEnoughBalance;
}

void CatalogItemUI::RefreshItem() {
    SetCatalogItem(item);
}

void CatalogItemUI::OnEnable() {
    if (buyButton) buyButton->onClick.AddListener([this] { StartPurchase(); });
}

void CatalogItemUI::OnDisable() {
    if (buyButton) buyButton->onClick.RemoveAllListeners();
}

void CatalogItemUI::StartPurchase() {
    if (!KeldBridge::IsGuest()) {
        KeldBridge::BuyItem(item, currencyType);
        return;
    }
    Engine::Popups::Popup popup = Engine::Popups::Get("YesAndNo");
    if (!popup.IsValid()) return;
    const Engine::Backend::CatalogRecord record = item;
    const CurrencyType currency = currencyType;
    popup.SetLabels({"Guest Mode", "Zinnets purchased as Guest, cannot be used in another game or device."});
    popup.SetButtonLabels({"Buy", "Cancel"});
    popup.SetButtonCallbacks({[popup, record, currency]() mutable {
                                  popup.Hide();
                                  KeldBridge::BuyItem(record, currency);
                              },
                              [popup]() mutable { popup.Hide(); }});
    popup.Show(Engine::Popups::Transition::Animated);
}

}  // namespace Calvora
