#pragma once
// Carries a display name for scene objects that need one.
#include <string>

#include "platform/engine.h"

namespace Trundlo {

class Item : public Engine::Component {
public:
    std::string itemName;

    const std::string& ItemName() const { return itemName; }
    void SetItemName(std::string name) { itemName = std::move(name); }
};

}  // namespace Trundlo
