// Navigation: game events show and hide the screens and popups their routes name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/popups.h"
#include "popup_fixture.h"

namespace {

using Engine::GameObject;
using Engine::Navigation::Route;
using Engine::Popups::Popup;
using Engine::Popups::Transition;
using Strings = std::vector<std::string>;

// Lists left out stay empty, and a route leaves whatever it does not name as it was.
Route Routing(Strings hide, Strings show, Strings hidePopups = {}, Strings showPopups = {}) {
    Route r;
    r.hide = std::move(hide);
    r.show = std::move(show);
    r.hidePopups = std::move(hidePopups);
    r.showPopups = std::move(showPopups);
    return r;
}

class PopupNavigationTest : public PopupTest::PopupFixture {
protected:
    PopupNavigationTest() {
        canvas = Engine::UI::CreateCanvas("Bridge");
        // Screens marked in the scene data, one of them starting hidden, and a plain registered one.
        mainMenu = Engine::UI::CreateElement(canvas, "MainMenuPanel", {});
        mainMenu->AddComponent<Engine::Navigation::Screen>("MainMenu");
        login = Engine::UI::CreateElement(canvas, "LoginPanel", {});
        login->AddComponent<Engine::Navigation::Screen>("Login");
        // Switched off after the component is added, so routes have to reach a screen that is
        // inactive.
        login->SetActive(false);
        shop = Engine::UI::CreateElement(canvas, "ShopPanel", {});
        // Shop is made of two objects under one name, one registered by hand and one through the
        // component, so that both ways are seen to join up.
        Engine::Navigation::RegisterScreen("Shop", shop);
        shopBadge = Engine::UI::CreateElement(canvas, "ShopBadge", {});
        shopBadge->AddComponent<Engine::Navigation::Screen>("Shop");

        Engine::Navigation::Define("OnLogin", Routing({"Login"}, {"MainMenu", "Shop"}));
        Engine::Navigation::Define("OnLogout", Routing({"MainMenu", "Shop"}, {"Login"}));
        Engine::Navigation::Define("StartGame", Routing({"MainMenu", "Login", "Shop"}, {}));
        // The event has the same name as a screen. The two do not mix: the event acts through this
        // route, which also hides a popup.
        Engine::Navigation::Define("MainMenu", Routing({}, {"MainMenu"}, {"GameOver"}));
    }

    // Lists names in the fixed order below, not in the order they were shown, so expected lists
    // must follow it too.
    Strings Shown() const {
        Strings out;
        for (const char* s : {"MainMenu", "Login", "Shop"})
            if (Engine::Navigation::IsScreenShown(s)) out.push_back(s);
        return out;
    }

    GameObject* canvas = nullptr;
    GameObject* mainMenu = nullptr;
    GameObject* login = nullptr;
    GameObject* shop = nullptr;
    GameObject* shopBadge = nullptr;
};

TEST_F(PopupNavigationTest, EventsShowAndHideTheScreensTheirRoutesName) {
    struct Step {
        const char* event;
        Strings shown;
    };
    // The steps share one state, so a row starts from what the one before it left. OnLoginFailed
    // expects the result of OnLogin again, and the closing OnLogout has to bring Login back after
    // it was hidden twice.
    const Step steps[] = {
        {"OnLogout", {"Login"}},
        {"OnLogin", {"MainMenu", "Shop"}},
        {"OnLoginFailed", {"MainMenu", "Shop"}},  // no route: nothing changes
        {"StartGame", {}},
        {"MainMenu", {"MainMenu"}},
        {"OnLogout", {"Login"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.event);
        Engine::Navigation::SendGameEvent(s.event);
        EXPECT_EQ(Shown(), s.shown);
        Frame();
    }
    EXPECT_FALSE(shopBadge->ActiveSelf()) << "every object of a screen follows it";
}

TEST_F(PopupNavigationTest, ScreensAreFoundWhileHiddenAndForgottenWhenDestroyed) {
    // Objects come back in the order they were registered, hidden or not.
    EXPECT_EQ(Engine::Navigation::Screens("Shop"), (std::vector<GameObject*>{shop, shopBadge}));
    EXPECT_EQ(Engine::Navigation::Screens("Login"), (std::vector<GameObject*>{login}));
    Engine::Navigation::UnregisterScreen("Shop", shop);
    EXPECT_EQ(Engine::Navigation::Screens("Shop"), (std::vector<GameObject*>{shopBadge}));
    // Registered again so that the next check depends on the destruction and not on the call to
    // UnregisterScreen.
    Engine::Navigation::RegisterScreen("Shop", shop);
    Engine::Destroy(shop);
    Frame();
    EXPECT_EQ(Engine::Navigation::Screens("Shop"), (std::vector<GameObject*>{shopBadge}));
    EXPECT_TRUE(Engine::Navigation::Screens("Nowhere").empty());
}

TEST_F(PopupNavigationTest, EventsHideAndShowPopupsAndAreAnnounced) {
    Engine::Navigation::Define("Help", Routing({}, {}, {}, {"Notification"}));
    Strings heard;
    Engine::Subscriptions listening;
    listening += Engine::Navigation::OnGameEvent.Subscribe([&](const std::string& e) {
        // The suffix records whether GameOver was still visible when the event was announced,
        // which tells whether the route had already run.
        heard.push_back(e + (Engine::Popups::VisibleCount("GameOver") ? "+gameover" : ""));
    });
    Popup over = Engine::Popups::Get("GameOver");
    over.Show(Transition::Instant);
    // No route has this name: the popup stays, yet listeners still hear the event.
    Engine::Navigation::SendGameEvent("OnGameLoaded");
    EXPECT_TRUE(over.IsVisible());
    // This route hides GameOver. Announced before the route ran, the entry would read
    // "MainMenu+gameover".
    Engine::Navigation::SendGameEvent("MainMenu");
    EXPECT_FALSE(over.IsVisible());
    Engine::Navigation::SendGameEvent("Help");
    EXPECT_EQ(Engine::Popups::VisibleCount("Notification"), 1);
    listening.Release();
    EXPECT_EQ(heard, (Strings{"OnGameLoaded+gameover", "MainMenu", "Help"}))
        << "announced after the route ran, routed or not";
}

TEST_F(PopupNavigationTest, RoutesComeFromData) {
    // Drops the fixture's routes, so the ones found below can only come from the data.
    Engine::Navigation::ClearRoutes();
    Engine::LogCapture log;
    // The result counts the routes taken in. An entry of the wrong shape is skipped with a warning
    // and does not spoil its neighbours, so two entries give 1.
    EXPECT_EQ(Engine::Navigation::LoadJson(R"({"navigation": {
        "OnGuestLogin": {"hide": ["Login"], "show": ["MainMenu"]},
        "Bad": {"show": "MainMenu"}}})")
                  .value(),
              1);
    EXPECT_TRUE(
        log.Contains(Engine::LogLevel::Warning,
                     "navigation data: navigation.Bad.show: expected a list of names, found the string "
                     "\"MainMenu\"; navigation event 'Bad' is skipped"));
    // Text that is not JSON gives an empty result and leaves the routes loaded before it in place,
    // as the next line checks.
    EXPECT_FALSE(Engine::Navigation::LoadJson("{"));
    EXPECT_TRUE(Engine::Navigation::IsDefined("OnGuestLogin"));
    EXPECT_FALSE(Engine::Navigation::IsDefined("OnLogin"));
    // Sets both screens opposite to what the route asks, so its show and its hide each have
    // something to change.
    mainMenu->SetActive(false);
    login->SetActive(true);
    Engine::Navigation::SendGameEvent("OnGuestLogin");
    // Shop was shown from the start and the route does not name it, so it stays.
    EXPECT_EQ(Shown(), (Strings{"MainMenu", "Shop"}));
}

}  // namespace
