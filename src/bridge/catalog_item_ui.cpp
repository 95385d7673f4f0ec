/*
 * Fills one shop row from a catalog record and starts the purchase when its button is pressed.
 * SetCatalogItem keeps the record and works out the texts, the currency and the button's state
 * from the bridge's inventory, balance and purchases in flight. Nothing here listens to the
 * bridge, so the row changes only when SetCatalogItem or RefreshItem is called. StartPurchase buys
 * the kept record in the kept currency, directly or, for a guest, after a confirming popup.
 */
#include "bridge/catalog_item_ui.h"

#include "bridge/keld_bridge.h"
#include "bridge/price_text.h"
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
    const std::int64_t zinnets = PackZinnets(item);
    if (contentText)
        contentText->text =
            zinnets > 0 ? std::to_string(zinnets) + " <sprite name=\"Zinnet\">" : item.description;
    // A consumable is used up when it is credited, so owning one never stops buying another.
    const bool owned = isInInventory && !item.usageCount;
    const auto& prices = item.virtualCurrencyPrices;
    // The Zinnets price wins when a record has both: with ZN 50 and RM 199 the row shows 50 and
    // buys in Zinnets.
    if (auto zn = prices.find("ZN"); zn != prices.end()) {
        hasEnoughBalance = KeldBridge::Balance() > static_cast<std::int64_t>(zn->second);
        currencyType = CurrencyType::ZN;
        if (amountText) amountText->text = "Buy <sprite name=\"Zinnet\">" + std::to_string(zn->second);
    } else if (auto rm = prices.find("RM"); rm != prices.end()) {
        // The wallet balance has no say over a real-money price.
        hasEnoughBalance = true;
        currencyType = CurrencyType::RM;
        if (amountText) amountText->text = "Buy " + RealMoneyPrice(rm->second);
    }
    // Later texts replace earlier ones: the price, then "Owned", then "Buying...".
    if (owned && amountText) amountText->text = "Owned";
    isBusy = KeldBridge::IsPurchaseInFlight(item.itemId);
    if (isBusy && amountText) amountText->text = "Buying...";
    if (buyButton) buyButton->interactable = !owned && hasEnoughBalance && !isBusy;
}

std::string CatalogItemUI::RealMoneyPrice(std::uint32_t catalogPrice) const {
    if (const Engine::Store::Product* product = KeldBridge::StoreProduct(item.itemId)) {
        std::string text =
            StorePriceText(product->metadata.isoCurrencyCode, product->metadata.localizedPriceText);
        // An empty store text falls through to the catalog's price, as a missing product does.
        if (!text.empty()) return text;
    }
    return "<sprite name=\"Dollar\">" + MinorUnitsText(catalogPrice);
}

void CatalogItemUI::RefreshItem() {
    SetCatalogItem(item);
}

void CatalogItemUI::OnEnable() {
    if (buyButton) buyButton->onClick.AddListener([this] { StartPurchase(); });
}

void CatalogItemUI::OnDisable() {
    // Pairs with OnEnable: without it, a row enabled twice would call StartPurchase twice for each
    // press.
    if (buyButton) buyButton->onClick.RemoveAllListeners();
}

void CatalogItemUI::StartPurchase() {
    // A press while this item's purchase is under way does nothing, even one in the same frame.
    if (KeldBridge::IsPurchaseInFlight(item.itemId)) return;
    if (!KeldBridge::IsGuest()) {
        KeldBridge::BuyItem(item, currencyType);
        return;
    }
    Engine::Popups::Popup popup = Engine::Popups::Get("YesAndNo");
    if (!popup.IsValid()) return;
    // The popup's button works on copies, so a row refilled while the popup is open cannot change
    // what the guest agreed to buy.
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
