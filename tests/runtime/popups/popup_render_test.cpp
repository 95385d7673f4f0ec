// A shown popup is painted over the UI beneath it, through the software renderer.
#include <gtest/gtest.h>

#include <memory>

#include "platform/camera.h"
#include "platform/popups.h"
#include "popup_fixture.h"
#include "runtime/render/render_system.h"

namespace {

using Engine::Popups::Popup;
using Engine::Popups::Transition;

// A 192x108 frame: one frame pixel per ten reference pixels.
class PopupRenderTest : public PopupTest::PopupFixture {
protected:
    void SetUp() override {
        auto* camera = Engine::CreateObject("Main Camera")->AddComponent<Engine::Camera>();
        camera->background = {0, 0, 0, 1};
        render_ = Engine::RenderSystem::CreateOffscreen(runtime(), 192, 108);
        ASSERT_TRUE(render_);
        // The menu beneath: pure blue over the whole view.
        Engine::UI::Placement fill;
        fill.stretch = true;
        Engine::UI::CreateImage(Engine::UI::CreateCanvas("Menu"), "Back", fill, {}, {0, 0, 1, 1});
    }
    void TearDown() override { render_.reset(); }

    // Frame pixels inside the rectangle that are no longer the menu's blue.
    int Changed(int x0, int y0, int x1, int y1) const {
        int changed = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Engine::Rgba p = render_->ReadPixel(x, y);
                if (p.r > 20 || p.g > 20 || p.b < 235) ++changed;
            }
        return changed;
    }

    std::unique_ptr<Engine::RenderSystem> render_;
};

TEST_F(PopupRenderTest, AnOpenedPopupChangesThePixelsOfItsPanelOnly) {
    Frame();
    ASSERT_EQ(Changed(0, 0, 192, 108), 0);

    Popup p = Engine::Popups::Get("Notification");  // an 800x300 panel, not modal
    p.SetLabels({"Notification", "Starting with Authentication"});
    Frame();
    EXPECT_EQ(Changed(0, 0, 192, 108), 0) << "not shown yet";

    p.Show(Transition::Animated);
    Seconds(Engine::Popups::kShowSeconds + 0.1f);
    // The panel spans frame pixels 56..136 by 39..69.
    EXPECT_EQ(Changed(58, 41, 134, 67), (134 - 58) * (67 - 41));
    EXPECT_EQ(Changed(0, 0, 192, 35), 0);
    EXPECT_EQ(Changed(0, 73, 192, 108), 0);

    p.Hide(Transition::Animated);
    Seconds(Engine::Popups::kHideSeconds + 0.1f);
    EXPECT_EQ(Changed(0, 0, 192, 108), 0);
}

TEST_F(PopupRenderTest, AModalPopupDimsTheWholeView) {
    Popup p = Engine::Popups::Get("YesAndNo");
    p.Show(Transition::Instant);
    Frame();
    const Engine::Rgba corner = render_->ReadPixel(2, 2);
    EXPECT_LT(corner.b, 200);
    EXPECT_GT(corner.b, 60);
}

}  // namespace
