#pragma once
// One row of the shop: the item's picture, name, what it gives and its price, and a buy button
// that is live only for an item the balance can pay that is a consumable pack or not yet owned, and
// busy while its purchase is under way.
#include <cstdint>
#include <string>

#include "bridge/bridge_types.h"
#include "platform/backend.h"
#include "platform/ui.h"

namespace Calvora {

class CatalogItemUI : public Engine::Component {
public:
    // Settings.
    Engine::UI::Button* buyButton = nullptr;
    Engine::UI::Text* displayName = nullptr;
    Engine::UI::Text* amountText = nullptr;
    // What the item gives: a pack's Zinnets, or the item's description.
    Engine::UI::Text* contentText = nullptr;
    Engine::UI::Image* itemImage = nullptr;

    // State.
    Engine::Backend::CatalogRecord item;
    std::string itemId;
    CurrencyType currencyType = CurrencyType::ZN;
    bool hasEnoughBalance = false;
    bool isInInventory = false;
    bool isBusy = false;

    const std::string& itemItem() const { return itemId; }

    void SetCatalogItem(const Engine::Backend::CatalogRecord& item);
    void RefreshItem();

    void OnEnable() override;
    void OnDisable() override;

private:
    void StartPurchase();
    // The store's price of the item in its currency, or the catalog's when the store has none.
    std::string RealMoneyPrice(std::uint32_t catalogPrice) const;
};

}  // namespace Calvora
