#pragma once
// One row of the shop: the item's picture, name and price, and a buy button that is live only
// for an item not yet owned that the balance can pay.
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
    Engine::UI::Image* itemImage = nullptr;

    // State.
    Engine::Backend::CatalogRecord item;
    std::string itemId;
    CurrencyType currencyType = CurrencyType::ZN;
    bool hasEnoughBalance = false;
    bool isInInventory = false;

    const std::string& itemItem() const { return itemId; }

    void SetCatalogItem(const Engine::Backend::CatalogRecord& item);
    void RefreshItem();

    void OnEnable() override;
    void OnDisable() override;

private:
    void StartPurchase();
};

}  // namespace Calvora
