// The main menu's street: the auto in its normal look with its three wheels drives across and
// comes round again, its wheels turning, on unscaled time.
#include "scenes/menu_street.h"
#include "bridge/keld_bridge_ui.h"
#include "platform/time.h"
#include "scenes/main_menu.h"
#include "screens_fixture.h"

namespace ScreensTest {
namespace {

class MenuStreetTest : public ScreensFixture {};

TEST_F(MenuStreetTest, TheAutoDrivesAcrossWithTurningWheelsAndComesRound) {
    ASSERT_TRUE(Calvora::Scenes::RegisterScenes({}));
    Calvora::KeldBridgeUI* ui = Calvora::Scenes::BuildMainMenu();
    auto* street = ui->gameObject().GetComponentInChildren<Calvora::Scenes::MenuStreet>();
    ASSERT_NE(street, nullptr);
    ASSERT_NE(street->vehicle, nullptr);
    ASSERT_EQ(street->wheels.size(), 3u) << "one front wheel, two rear";
    // Driving on while the game's time stands still.
    Engine::Time::SetTimeScale(0);
    runtime().Step();
    const float x0 = street->vehicle->anchoredPosition.x;
    const float turn0 = street->wheels[0]->rotation;
    Seconds(1);
    const float moved = street->vehicle->anchoredPosition.x - x0;
    EXPECT_NEAR(moved, street->speed, street->speed * 0.05f);
    EXPECT_NE(street->wheels[0]->rotation, turn0);
    EXPECT_EQ(street->wheels[0]->rotation, street->wheels[1]->rotation);

    // Past the right edge it comes back in from the left.
    float most = street->vehicle->anchoredPosition.x;
    bool cameRound = false;
    for (int frame = 0; frame < 60 * 15 && !cameRound; ++frame) {
        runtime().Step();
        const float x = street->vehicle->anchoredPosition.x;
        cameRound = x < most - 1000;
        most = std::max(most, x);
    }
    EXPECT_TRUE(cameRound);
    EXPECT_GT(most, Engine::UI::kReferenceWidth);
    Engine::Time::SetTimeScale(1);
}

}  // namespace
}  // namespace ScreensTest
