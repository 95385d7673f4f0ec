// Popups through real frames: made from templates, filled by index, clicked, auto-hidden and
// animated on unscaled time, replaced, closed by the back key, kept across loads, read from data.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/popups.h"
#include "platform/scene.h"
#include "popup_fixture.h"

namespace {

using Engine::Popups::CallbackMode;
using Engine::Popups::Popup;
using Engine::Popups::PopupState;
using Engine::Popups::Transition;
using Strings = std::vector<std::string>;

class PopupsTest : public PopupTest::PopupFixture {};

TEST_F(PopupsTest, GetMakesAFreshHiddenPopupFromItsTemplate) {
    Popup a = Engine::Popups::Get("YesAndNo");
    Popup b = Engine::Popups::Get("YesAndNo");
    ASSERT_TRUE(a.IsValid());
    // Handles compare by the popup they point to, not by template name.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.Name(), "YesAndNo");
    EXPECT_EQ(a.State(), PopupState::Ready);
    EXPECT_FALSE(a.IsVisible());
    // The objects exist from Get on but stay inactive until Show, so a popup can be filled in
    // before anyone sees it.
    EXPECT_FALSE(a.Root()->ActiveInHierarchy());
    EXPECT_EQ(a.LabelCount(), 2u);
    EXPECT_EQ(a.ButtonCount(), 2u);
    EXPECT_EQ(a.ImageCount(), 0u);
    EXPECT_EQ(Engine::UI::FindText(a.Button(1)->gameObject())->text, "No");

    Engine::LogCapture log;
    // An unknown name gives an invalid handle and a warning. Calls on that handle do nothing and
    // lookups return null, so callers need not check first.
    Popup none = Engine::Popups::Get("Nowhere");
    EXPECT_FALSE(none.IsValid());
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, "No popup named 'Nowhere'"));
    none.SetLabels({"x"}).Show();  // harmless
    EXPECT_EQ(none.Label(0), nullptr);
}

TEST_F(PopupsTest, LabelsButtonsAndImagesAreFilledByIndex) {
    Popup p = Engine::Popups::Get("GameOver");
    // Setters return the popup, so calls can be chained. Entries match the template's labels and
    // buttons by position.
    p.SetLabels({"Game Over", "SCORE\n120"}).SetButtonLabels({"Home", "Extra Life", "Watch"});
    p.SetImageActive(1, false).SetButtonActive(2, false);
    EXPECT_EQ(p.Label(0)->text, "Game Over");
    EXPECT_EQ(p.Label(1)->text, "SCORE\n120");
    EXPECT_EQ(Engine::UI::FindText(p.Button(1)->gameObject())->text, "Extra Life");
    EXPECT_TRUE(p.Image(0)->gameObject().ActiveSelf());
    EXPECT_FALSE(p.Image(1)->gameObject().ActiveSelf());
    EXPECT_FALSE(p.Button(2)->gameObject().ActiveSelf());

    p.SetLabels({"Only the first"});
    EXPECT_EQ(p.Label(0)->text, "Only the first");
    EXPECT_EQ(p.Label(1)->text, "SCORE\n120") << "labels past the list keep their text";

    Engine::LogCapture log;
    // One text more than there are labels: the surplus is reported in the log.
    p.SetLabels({"a", "b", "c"});
    // An index past the end gives null and a warning that names the popup and the index.
    EXPECT_EQ(p.Image(7), nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, "Popup 'GameOver': has 2 labels, 3 texts given"));
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, "Popup 'GameOver': has no image 7"));
}

TEST_F(PopupsTest, EachButtonRunsItsOwnCallback) {
    for (std::size_t pressed = 0; pressed < 3; ++pressed) {
        SCOPED_TRACE(pressed);
        Strings calls;
        Popup p = Engine::Popups::Get("GameOver");
        p.SetButtonCallbacks({[&] { calls.push_back("home"); }, [&] { calls.push_back("zinnets"); },
                              [&] { calls.push_back("ads"); }});
        // Shown at once, so the tap does not have to wait for the opening animation.
        p.Show(Transition::Instant);
        Frame();
        Tap(p.Button(pressed)->gameObject());
        const Strings names = {"home", "zinnets", "ads"};
        // Comparing the whole list also catches a second callback running or the right one running
        // twice.
        EXPECT_EQ(calls, Strings{names[pressed]});
        EXPECT_FALSE(p.IsVisible()) << "GameOver buttons hide it";
        // Leaves time for the hide to finish before the next round shows another GameOver, which
        // is exclusive.
        Seconds(0.5f);
    }
}

TEST_F(PopupsTest, CallbacksRunOnEveryClickOrOnce) {
    struct Case {
        CallbackMode mode;
        int want;
    };
    for (const Case c : {Case{CallbackMode::EveryClick, 3}, Case{CallbackMode::Once, 1}}) {
        int calls = 0;
        Popup p = Engine::Popups::Get("YesAndNo");
        // The second button gets no callback, and tapping it below must neither fail nor change
        // the count.
        p.SetButtonCallbacks({[&] { ++calls; }, nullptr}, c.mode);
        p.Show(Transition::Instant);
        Frame();
        // Three taps on the same button count 3 with EveryClick and 1 with Once. The popup stays
        // open between them because YesAndNo's buttons do not hide it.
        for (int i = 0; i < 3; ++i) Tap(p.Button(0)->gameObject());
        Tap(p.Button(1)->gameObject());
        EXPECT_EQ(calls, c.want);
        EXPECT_TRUE(p.IsVisible()) << "YesAndNo buttons leave hiding to their callbacks";
        p.Hide(Transition::Instant);
    }
}

TEST_F(PopupsTest, ACallbackCanHideItsOwnPopupAndThePopupThenGoes) {
    Frame();
    // Counted before any popup is made, so the canvas that holds popups is not in it yet. That is
    // the + 1 below.
    const std::size_t before = runtime().ObjectCount();
    int hidden = 0, notices = 0, logouts = 0;
    std::vector<std::string> names;
    // A probe: its use count shows whether the popup has let go of the callbacks that captured it.
    auto captured = std::make_shared<int>(0);
    Engine::Subscriptions listening;
    listening += Engine::Popups::OnPopupHidden.Subscribe([&](const std::string& name) {
        ++notices;
        names.push_back(name);
    });
    {
        Popup p = Engine::Popups::Get("YesAndNo");
        // As the logout warning does: the callbacks hold the popup itself.
        p.SetButtonCallbacks({[&, p, captured]() mutable {
                                  ++logouts;
                                  // Hides the popup from inside one of its own callbacks, so the
                                  // callback must not be destroyed while it is still running.
                                  p.Hide();
                              },
                              [p]() mutable { p.Hide(); }});
        p.OnHidden([&] { ++hidden; });
        p.Show();
        // Show without a transition animates here, so the half second lets it finish before the
        // tap.
        Seconds(0.5f);
        Tap(p.Button(0)->gameObject());
        EXPECT_EQ(p.State(), PopupState::Hiding);
        Seconds(0.5f);
        EXPECT_EQ(p.State(), PopupState::Hidden);
        // The handle is still held but its objects are gone. State can still be asked and answers
        // Hidden.
        EXPECT_FALSE(p.IsValid());
    }
    Frame();
    listening.Release();
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(hidden, 1);
    // The popup's own OnHidden and the global notice each come once, at the end of the hide and
    // not when it starts.
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(names, Strings{"YesAndNo"});
    // The popup canvas stays; the popup's own objects are gone, and what its callbacks held.
    EXPECT_EQ(runtime().ObjectCount(), before + 1);
    // Back to the local pointer alone: the popup's copy of the callback has been released.
    EXPECT_EQ(captured.use_count(), 1);
}

TEST_F(PopupsTest, APopupNeverShownGoesWithItsLastHandle) {
    Frame();
    const std::size_t before = runtime().ObjectCount();
    { Popup p = Engine::Popups::Get("GameOver"); }
    // A popup that was never shown has nothing but its handles to keep it, and the only one went
    // out of scope above.
    Frame();
    EXPECT_EQ(runtime().ObjectCount(), before + 1);  // the canvas
    Popup kept = Engine::Popups::Get("GameOver");
    Frame();
    EXPECT_TRUE(kept.IsValid()) << "a held popup stays ready to show";
}

TEST_F(PopupsTest, AButtonThatCannotBeUsedIgnoresTaps) {
    int calls = 0;
    Popup p = Engine::Popups::Get("GameOver");
    p.SetButtonCallbacks({nullptr, [&] { ++calls; }, nullptr});
    p.Button(1)->interactable = false;
    p.Show(Transition::Instant);
    Frame();
    Tap(p.Button(1)->gameObject());
    EXPECT_EQ(calls, 0);
    // The button is set to hide its popup, so a tap on it while it is not interactable must skip
    // that as well as the callback.
    EXPECT_TRUE(p.IsVisible());
    p.Button(1)->interactable = true;
    Tap(p.Button(1)->gameObject());
    EXPECT_EQ(calls, 1);
}

TEST_F(PopupsTest, AutoHideCountsUnscaledTime) {
    // With scaled time standing still, a delay or animation that used it would never end.
    Engine::Time::SetTimeScale(0);
    Popup p = Engine::Popups::Get("Notification");
    p.SetLabels({"Notification", "Starting with Authentication"}).SetAutoHide(1.0f).Show(Transition::Instant);
    // 0.9 and then 0.2 seconds put the checks on either side of the one-second delay, with room
    // for rounding to whole frames.
    Seconds(0.9f);
    EXPECT_TRUE(p.IsVisible());
    Seconds(0.2f);
    EXPECT_FALSE(p.IsVisible());
    // When the delay ends the popup only starts to hide. It stops counting as visible then and
    // reaches Hidden after the animation.
    Seconds(Engine::Popups::kHideSeconds + 0.1f);
    EXPECT_EQ(p.State(), PopupState::Hidden);

    // Showing again restarts the delay, as a purchase popup turning from Begin into Success does.
    Popup purchase = Engine::Popups::Get("Notification");
    purchase.SetLabels({"Purchase", "Begin"}).Show(Transition::Instant);
    Seconds(2);
    EXPECT_TRUE(purchase.IsVisible()) << "no delay set: it stays";
    // The same popup is filled and shown again while already open. The delay runs from this Show,
    // so the two seconds it has been up do not count against it.
    purchase.SetLabels({"Purchase", "Success"}).SetAutoHide(1.0f).Show(Transition::Instant);
    Seconds(0.9f);
    EXPECT_TRUE(purchase.IsVisible());
    EXPECT_EQ(purchase.Label(1)->text, "Success");
    // 0.9 + 0.2 passes the delay; the rest covers the hide animation and a small margin.
    Seconds(0.2f + Engine::Popups::kHideSeconds + 0.1f);
    EXPECT_EQ(purchase.State(), PopupState::Hidden);
}

TEST_F(PopupsTest, AnimatedShowAndHideFinishWhilePaused) {
    Engine::Time::SetTimeScale(0);
    Popup p = Engine::Popups::Get("YesAndNo");
    p.Show(Transition::Animated);
    EXPECT_EQ(p.State(), PopupState::Showing);
    EXPECT_TRUE(p.IsVisible());
    // The opening animation grows the panel from a smaller scale, and that start value is set by
    // Show itself, before a frame runs.
    EXPECT_LT(p.Panel()->LocalScale().x, 1);
    Seconds(Engine::Popups::kShowSeconds + 0.1f);
    EXPECT_EQ(p.State(), PopupState::Shown);
    EXPECT_FLOAT_EQ(p.Panel()->LocalScale().x, 1);
    EXPECT_FLOAT_EQ(p.Root()->GetComponent<Engine::UI::CanvasGroup>()->alpha, 1);

    p.Hide(Transition::Animated);
    EXPECT_EQ(p.State(), PopupState::Hiding);
    // A popup counts as visible while it is showing but not while it is hiding, so visibility
    // changes the moment Hide is called.
    EXPECT_FALSE(p.IsVisible());
    // Stops halfway, so the next Show meets a hide that is still running and must cancel it. If
    // that hide ran on, the popup would end up Hidden and not Shown.
    Seconds(Engine::Popups::kHideSeconds / 2);
    p.Show(Transition::Animated);
    EXPECT_EQ(p.State(), PopupState::Showing) << "showing a hiding popup brings it back";
    Seconds(Engine::Popups::kShowSeconds + 0.1f);
    EXPECT_EQ(p.State(), PopupState::Shown);

    p.Hide(Transition::Animated);
    Seconds(Engine::Popups::kHideSeconds + 0.1f);
    EXPECT_EQ(p.State(), PopupState::Hidden);

    Popup q = Engine::Popups::Get("YesAndNo");
    q.Show(Transition::Animated);
    Frame(2);
    // An instant show on top of a running one jumps straight to the end state.
    q.Show(Transition::Instant);
    EXPECT_EQ(q.State(), PopupState::Shown);
    EXPECT_FLOAT_EQ(q.Panel()->LocalScale().x, 1);
    Frame(30);
    EXPECT_FLOAT_EQ(q.Panel()->LocalScale().x, 1) << "the show tween was stopped";
}

TEST_F(PopupsTest, AnExclusivePopupReplacesTheShownOneOfItsName) {
    Popup first = Engine::Popups::Get("GameOver");
    first.Show(Transition::Instant);
    Popup note = Engine::Popups::Get("Notification");
    note.Show(Transition::Instant);
    Popup second = Engine::Popups::Get("GameOver");
    second.Show(Transition::Instant);
    // Replaced because both popups are GameOver. The notification shown between them has another
    // name and stays.
    EXPECT_FALSE(first.IsVisible());
    EXPECT_TRUE(second.IsVisible());
    EXPECT_TRUE(note.IsVisible());
    EXPECT_EQ(Engine::Popups::VisibleCount("GameOver"), 1);
    // The second GameOver and the notification.
    EXPECT_EQ(Engine::Popups::VisibleCount(), 2);

    Popup other = Engine::Popups::Get("Notification");
    other.Show(Transition::Instant);
    EXPECT_EQ(Engine::Popups::VisibleCount("Notification"), 2) << "notifications stack";

    Engine::Popups::HideAll("Notification", Transition::Instant);
    // Both notifications go at once and GameOver remains, so HideAll keeps to the name it is
    // given.
    EXPECT_EQ(Engine::Popups::VisibleCount(), 1);
}

TEST_F(PopupsTest, TheBackKeyHidesOnlyTheTopmostPopupThatAllowsIt) {
    Popup note = Engine::Popups::Get("Notification");
    note.Show(Transition::Instant);
    Popup question = Engine::Popups::Get("YesAndNo");
    // Shown last and so on top. Both popups allow the back key, which makes this check that one
    // press closes one popup.
    question.Show(Transition::Instant);
    Engine::UI::InjectKey(Engine::UI::Key::Back);
    // The injected key is handled in the next frame, not by the call.
    Frame();
    EXPECT_FALSE(question.IsVisible());
    EXPECT_TRUE(note.IsVisible());

    // GameOver is now on top and does not allow back. The press must stop there and not fall
    // through to the notification, which would accept it.
    Popup over = Engine::Popups::Get("GameOver");
    over.Show(Transition::Instant);
    Engine::UI::InjectKey(Engine::UI::Key::Back);
    Frame();
    EXPECT_TRUE(over.IsVisible()) << "GameOver does not close on back";
    EXPECT_TRUE(note.IsVisible()) << "and it shields what is under it";
}

TEST_F(PopupsTest, AModalPopupCatchesTapsMeantForWhatIsBeneath) {
    Engine::GameObject* canvas = Engine::UI::CreateCanvas("Menu");
    // The button covers 0 to 300 both ways, so the taps at (100, 100) hit it unless something
    // above takes them. The centred notification panel does not reach that far.
    JournalButton(canvas, "Play", At(0, 0, 300, 300));

    Popup note = Engine::Popups::Get("Notification");
    note.Show(Transition::Instant);
    Frame();
    TapAt(100, 100);
    EXPECT_EQ(journal, Strings{"Play:click"}) << "a notification covers only its panel";

    journal.clear();
    Popup question = Engine::Popups::Get("YesAndNo");
    question.Show(Transition::Instant);
    Frame();
    TapAt(100, 100);
    // The question is modal, so it takes taps over the whole view, even outside its panel.
    EXPECT_TRUE(journal.empty());

    // Animated, so the popup is still on screen when the tap comes a frame later. It must stop
    // blocking once it starts to hide, not once it is gone.
    question.Hide(Transition::Animated);
    Frame();
    TapAt(100, 100);
    EXPECT_EQ(journal, Strings{"Play:click"}) << "a hiding popup lets taps through";
}

TEST_F(PopupsTest, PopupsLiveAcrossSceneLoads) {
    Engine::SceneManager::Register("Other", [] { Engine::UI::CreateCanvas("Scene"); });
    Popup p = Engine::Popups::Get("Notification");
    p.Show(Transition::Instant);
    Engine::SceneManager::LoadScene("Other");
    // Lets the requested load take place before the popup is looked at.
    Frame(2);
    EXPECT_TRUE(p.IsVisible());
    p.Hide(Transition::Animated);
    // Reaching Hidden shows that the popup is still animated after the load, and not just left on
    // screen.
    Seconds(0.5f);
    EXPECT_EQ(p.State(), PopupState::Hidden);
}

TEST_F(PopupsTest, CodeBuiltContentJoinsTheTemplate) {
    PopupTest::PopupTemplate help;
    help.name = "HowToPlay";
    // The last argument makes the button hide the popup itself, so no callback is set below.
    help.buttons = {PopupTest::Button("Close", "X", PopupTest::Box(0, 0, 100, 100), true)};
    Engine::Popups::Register(help);
    int built = 0;
    Engine::Popups::SetContent("HowToPlay", [&](Engine::GameObject& panel) {
        ++built;
        Engine::UI::CreateImage(&panel, "Page", PopupTest::Box(100, 0, 400, 300), "Page0");
    });
    Popup p = Engine::Popups::Get("HowToPlay");
    // The builder runs once, within Get, so its content is in the panel before the popup is first
    // shown.
    EXPECT_EQ(built, 1);
    ASSERT_NE(p.Panel()->Find("Page"), nullptr);
    p.Show(Transition::Animated);
    Seconds(0.5f);
    Tap(p.Button(0)->gameObject());
    Seconds(0.5f);
    EXPECT_EQ(p.State(), PopupState::Hidden);
}

TEST_F(PopupsTest, TemplatesComeFromData) {
    Engine::LogCapture log;
    const int loaded = Engine::Popups::LoadJson(R"({"popups": {
        "Confirm": {"size": [900, 500], "color": "#ffeeddff", "modal": false, "hideOnBack": true,
                    "labels": [{"name": "Title", "text": "Sure?", "anchor": [0.5, 0], "position": [0, 60],
                                "size": [800, 80], "fontSize": 50, "align": "upper", "bold": true}],
                    "images": [{"name": "Icon", "sprite": "Zinnet", "active": false}],
                    "buttons": [{"name": "Ok", "label": "OK", "hidesPopup": true}]},
        "Broken": {"labels": [{"align": "sideways"}]},
        "AlsoBroken": {"size": "big"}}})")
                           .value();
    // One of three: a broken entry is skipped whole, while the good one beside it still loads.
    EXPECT_EQ(loaded, 1);
    // The warning gives the path down to the faulty value, with its list index. It is checked in
    // two parts so that the full list of allowed names need not be repeated here.
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning,
                             "popup data: popups.Broken.labels[0].align: expected one of upperleft, upper"));
    EXPECT_TRUE(
        log.Contains(Engine::LogLevel::Warning, "found the string \"sideways\"; popup 'Broken' is skipped"));
    EXPECT_TRUE(
        log.Contains(Engine::LogLevel::Warning,
                     "popup data: popups.AlsoBroken.size: expected a list of 2 numbers, found the string "
                     "\"big\"; popup 'AlsoBroken' is skipped"));
    // Text that is not JSON is a failure, while a valid document without popups succeeds with a
    // count of 0.
    EXPECT_FALSE(Engine::Popups::LoadJson("not json"));
    EXPECT_EQ(Engine::Popups::LoadJson("{}").value(), 0);

    Popup p = Engine::Popups::Get("Confirm");
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.Label(0)->text, "Sure?");
    EXPECT_TRUE(p.Label(0)->bold);
    EXPECT_FLOAT_EQ(p.Label(0)->fontSize, 50);
    // The short name "upper" stands for top and centred.
    EXPECT_EQ(p.Label(0)->alignment, Engine::TextAnchor::UpperCenter);
    // Reads the image's own flag, because the popup is not shown yet and everything in it is
    // inactive in the hierarchy anyway.
    EXPECT_FALSE(p.Image(0)->gameObject().ActiveSelf());
    EXPECT_EQ(p.Image(0)->sprite, "Zinnet");
    EXPECT_EQ(Engine::UI::FindText(p.Button(0)->gameObject())->text, "OK");
    EXPECT_EQ(p.Root()->GetComponent<Engine::UI::Image>(), nullptr) << "not modal: no backdrop";

    p.Show(Transition::Instant);
    Frame();
    Tap(p.Button(0)->gameObject());
    EXPECT_FALSE(p.IsVisible()) << "hidesPopup from data";
}

}  // namespace
