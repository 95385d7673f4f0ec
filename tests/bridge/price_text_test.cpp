// Shop prices in the store's currency, and what a pack gives.
#include "bridge/price_text.h"

#include <gtest/gtest.h>

namespace BridgeTest {
namespace {

// Pins down the shop's price strings and the Zinnets read from a pack's custom data. Store prices
// arrive as text and only get a currency in front, while minor units are integers split into whole
// units and hundredths.
TEST(PriceTextTest, StorePricesCarryTheirCurrency) {
    struct Case {
        const char* code;
        const char* price;
        const char* shown;
    };
    // Known codes become a symbol, others stay as code and space, and an empty price shows
    // nothing. The literals are split because a hex escape would take the following digits as its
    // own.
    const Case cases[] = {{"USD", "0.99", "$0.99"},
                          {"EUR", "4.99",
                           "\xE2\x82\xAC"
                           "4.99"},
                          {"GBP", "12",
                           "\xC2\xA3"
                           "12"},
                          {"CHF", "9.90", "CHF 9.90"},
                          {"", "0.99", "0.99"},
                          {"USD", "", ""}};
    for (const Case& c : cases) EXPECT_EQ(Calvora::StorePriceText(c.code, c.price), c.shown) << c.code;
}

TEST(PriceTextTest, MinorUnitsHaveTwoPlaces) {
    EXPECT_EQ(Calvora::MinorUnitsText(99), "0.99");
    // The remainder 5 must be padded to "05", or this would read 9.5.
    EXPECT_EQ(Calvora::MinorUnitsText(905), "9.05");
    EXPECT_EQ(Calvora::MinorUnitsText(1200), "12.00");
    EXPECT_EQ(Calvora::MinorUnitsText(0), "0.00");
}

TEST(PriceTextTest, APackGivesItsZinnetsAndAnythingElseNone) {
    Engine::Backend::CatalogRecord item;
    item.customData = R"({"zinnets": 550})";
    EXPECT_EQ(Calvora::PackZinnets(item), 550);
    for (const char* data : {"{}", "", "not json", "[1]", R"({"zinnets": "many"})"}) {
        item.customData = data;
        EXPECT_EQ(Calvora::PackZinnets(item), 0) << data;
    }
}

}  // namespace
}  // namespace BridgeTest
