// The notification popup of the game HUD: shown with a message, closed by either button or the back
// key, with callbacks that run once, at the next close.
#include <string>
#include <vector>

#include "screens_fixture.h"

namespace ScreensTest {
namespace {

using Calvora::Notification;

// Each test starts with the HUD loaded and the popup hidden. CloseBy performs a close and steps a
// frame, and the callbacks write to ran, which shows both their order and any repeats.
class NotificationTest : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        LoadHud();
        runtime().Step();
        // note() dereferences this pointer in every test, so a missing popup stops the test here.
        ASSERT_NE(hud.notification, nullptr);
    }
    Notification& note() { return *hud.notification; }
    bool Shown() { return note().gameObject().ActiveSelf(); }
    Notification::OnNotificationClosed Callback(int id) {
        return [this, id] { ran.push_back(id); };
    }

    enum class Close { Confirm, Quit, BackKey };
    // The buttons must accept the click, so these two ways need the popup to be open. The back key
    // is only injected and takes effect in the frame stepped below, so it can also be tried while
    // the popup is hidden.
    void CloseBy(Close how) {
        switch (how) {
            case Close::Confirm:
                ASSERT_TRUE(note().confirmButton->Click());
                break;
            case Close::Quit:
                ASSERT_TRUE(note().quitButton->Click());
                break;
            case Close::BackKey:
                Engine::UI::InjectKey(Engine::UI::Key::Back);
                break;
        }
        runtime().Step();
    }

    std::vector<int> ran;
};

TEST_F(NotificationTest, EveryWayOfClosingRunsTheAttachedCallbacksOnceInOrder) {
    const std::pair<Close, const char*> closings[] = {
        {Close::Confirm, "confirm"}, {Close::Quit, "quit"}, {Close::BackKey, "back key"}};
    for (auto [how, name] : closings) {
        for (int callbacks = 0; callbacks <= 2; ++callbacks) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(callbacks) + " callbacks");
            ran.clear();
            std::vector<int> attached;
            if (callbacks == 0) note().SetNotificationMessage("Nothing attached");
            for (int id = 1; id <= callbacks; ++id) {
                // A second message replaces the text but adds its callback to the first: with two,
                // the popup reads "Message 2" and the close runs 1, then 2.
                note().SetNotificationMessage("Message " + std::to_string(id), Callback(id));
                attached.push_back(id);
            }
            ASSERT_TRUE(Shown());
            EXPECT_EQ(note()._message->text,
                      callbacks == 0 ? "Nothing attached" : "Message " + std::to_string(callbacks));
            EXPECT_TRUE(ran.empty()) << "nothing runs before the close";

            CloseBy(how);
            EXPECT_FALSE(Shown());
            EXPECT_EQ(ran, attached);
            // Closing empties the event, which is why a callback cannot run again at a later
            // close.
            EXPECT_FALSE(Notification::NotificationClosedEvent.HasSubscribers());

            // Shown and closed again without a callback: nothing more runs.
            note().SetNotificationMessage("Again");
            CloseBy(how);
            EXPECT_FALSE(Shown());
            EXPECT_EQ(ran, attached);
        }
    }
}

TEST_F(NotificationTest, TheBackKeyWhileHiddenDoesNothing) {
    // Subscribed directly, without a message, so the popup stays hidden. Were the event raised,
    // ran would fill; were it cleared, HasSubscribers would turn false.
    const Engine::Subscription closed =
        Notification::NotificationClosedEvent.Subscribe([this] { ran.push_back(1); });
    ASSERT_FALSE(Shown());
    CloseBy(Close::BackKey);
    runtime().Step();
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(Notification::NotificationClosedEvent.HasSubscribers());
}

TEST_F(NotificationTest, OnlyAMessageWithACallbackHidesTheGameOverImage) {
    Engine::GameObject& image = *menu().gameOverImage;
    ASSERT_TRUE(image.ActiveSelf());
    // The plain message comes first, while the image is still on, since the message with a
    // callback turns it off.
    note().SetNotificationMessage("No callback");
    EXPECT_TRUE(image.ActiveSelf());
    CloseBy(Close::Confirm);

    note().SetNotificationMessage("With a callback", Callback(1));
    EXPECT_FALSE(image.ActiveSelf());
    EXPECT_TRUE(Shown());
    EXPECT_EQ(note()._message->text, "With a callback");
    CloseBy(Close::Quit);
    EXPECT_EQ(ran, std::vector<int>{1});
}

TEST_F(NotificationTest, ItsButtonsListenOnlyWhileItIsShown) {
    for (const Engine::UI::Button* button : {note().confirmButton, note().quitButton}) {
        EXPECT_EQ(button->onClick.ListenerCount(), 0u);
    }
    // Shown three times, because a listener left behind by a close would make the count grow to 2
    // and then 3.
    for (int shows = 0; shows < 3; ++shows) {
        note().SetNotificationMessage("Shown");
        EXPECT_EQ(note().confirmButton->onClick.ListenerCount(), 1u);
        EXPECT_EQ(note().quitButton->onClick.ListenerCount(), 1u);
        CloseBy(Close::Confirm);
        EXPECT_EQ(note().confirmButton->onClick.ListenerCount(), 0u);
        EXPECT_EQ(note().quitButton->onClick.ListenerCount(), 0u);
    }
}

}  // namespace
}  // namespace ScreensTest
