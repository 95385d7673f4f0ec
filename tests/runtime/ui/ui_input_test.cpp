// Pointer, key and text input through real frames: what a tap reaches, clicks, listeners, the
// full-screen input area, the back key and text fields.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/time.h"
#include "platform/ui.h"
#include "runtime/runtime.h"
#include "ui_fixture.h"

namespace {

using Engine::GameObject;
using Engine::UI::Button;
using Strings = std::vector<std::string>;

// Feeds pointer, key and text input into a live engine, steps real frames, and compares what the
// UI did with what was expected. Most tests collect their evidence in the fixture's journal:
// buttons add a click entry, and probes add entries for the pointer going down and up, so one
// comparison checks both which element heard the input and in what order. Injected input takes
// effect when a frame is stepped, so the checks come after a frame. Tests driven by a table build
// a fresh canvas per case and destroy the root objects afterwards, because the cases reuse the
// same object names.
class UIInputTest : public UiTest::UITest {};

// Looks under the canvas rather than through the whole scene. An object named "Canvas" must
// already exist, since the result is used at once. Children that are switched off are found too:
// the cases below switch "Early" and "Cover" on through this.
GameObject* InCanvas(const char* name) {
    return Engine::FindObject("Canvas")->Find(name);
}

// Each case adds to the same starting scene and then taps one point. The names in the journal show
// which element won, and an empty list means that the tap was swallowed or hit nothing.
TEST_F(UIInputTest, ATapReachesTheTopmostElementThatCatchesIt) {
    struct Case {
        const char* name;
        std::function<void(UIInputTest&)> build;
        float x, y;
        Strings want;
    };
    // Button A at (100,100) 200x100 sits under everything each case adds.
    const Case cases[] = {
        {"a later sibling covers an earlier one",
         [](UIInputTest& t) { t.JournalButton(Engine::FindObject("Canvas"), "B", At(100, 100, 200, 100)); },
         150,
         150,
         {"B:click"}},
        {"a child covers its parent",
         [](UIInputTest& t) { t.JournalButton(Engine::FindObject("A"), "B", At(10, 10, 50, 50)); },
         120,
         120,
         {"B:click"}},
        {"the parent still takes taps beside its child",
         [](UIInputTest& t) { t.JournalButton(Engine::FindObject("A"), "B", At(10, 10, 50, 50)); },
         250,
         180,
         {"A:click"}},
        {"a canvas of lower order stays under, though made later",
         [](UIInputTest& t) {
             // B has the same rectangle as A and is made later, so only the order of the canvases,
             // 5 against 0, can put A on top.
             Engine::FindObject("Canvas")->GetComponent<Engine::UI::Canvas>()->sortingOrder = 5;
             t.JournalButton(Engine::UI::CreateCanvas("Low", 0), "B", At(100, 100, 200, 100));
         },
         150,
         150,
         {"A:click"}},
        {"a group that lets the pointer through",
         [](UIInputTest& t) {
             GameObject* g =
                 Engine::UI::CreateElement(Engine::FindObject("Canvas"), "Group", At(0, 0, 1920, 1080));
             // The flag sits on the group, yet it has to hold for the button inside it: B covers A
             // exactly, and the tap still falls through to A.
             g->AddComponent<Engine::UI::CanvasGroup>()->blocksRaycasts = false;
             t.JournalButton(g, "B", At(100, 100, 200, 100));
         },
         150,
         150,
         {"A:click"}},
        {"a button that is not interactable catches the tap and does nothing",
         [](UIInputTest& t) {
             // Being not interactable does not make B transparent. It still stops the tap, so A
             // underneath stays silent and the expected list is empty.
             t.JournalButton(Engine::FindObject("Canvas"), "B", At(100, 100, 200, 100))->interactable = false;
         },
         150,
         150,
         {}},
        {"a group that is not interactable turns its buttons off",
         [](UIInputTest& t) {
             GameObject* g =
                 Engine::UI::CreateElement(Engine::FindObject("Canvas"), "Group", At(0, 0, 1920, 1080));
             // B's own flag is untouched here; the group above it turns it off. As with B's own
             // flag, the tap stops at B and does not fall through to A.
             g->AddComponent<Engine::UI::CanvasGroup>()->interactable = false;
             t.JournalButton(g, "B", At(100, 100, 200, 100));
         },
         150,
         150,
         {}},
        {"a label that catches the pointer passes it to its button",
         [](UIInputTest&) { Engine::UI::FindText(*Engine::FindObject("A"))->raycastTarget = true; },
         150,
         150,
         {"A:click"}},
        {"a group that turns off only a label inside the button leaves the button on",
         [](UIInputTest&) {
             // The tap lands on the label and is handed up to the button. The group sits on the
             // label, below the button, so it must not count when the button is asked whether it
             // is interactable; only groups on the button or above it do.
             Engine::UI::Text* label = Engine::UI::FindText(*Engine::FindObject("A"));
             label->raycastTarget = true;
             label->gameObject().AddComponent<Engine::UI::CanvasGroup>()->interactable = false;
         },
         150,
         150,
         {"A:click"}},
        {"an image over the button catches the tap",
         [](UIInputTest&) {
             // The cover spans 0 to 400 both ways and so contains the tap. It has no button to
             // pass the click to, and A is its sibling, not its parent, so nothing is clicked.
             Engine::UI::CreateImage(Engine::FindObject("Canvas"), "Cover", At(0, 0, 400, 400));
         },
         150,
         150,
         {}},
        {"an image that does not catch the pointer lets it through",
         [](UIInputTest&) {
             Engine::UI::CreateImage(Engine::FindObject("Canvas"), "Cover", At(0, 0, 400, 400))
                 ->raycastTarget = false;
         },
         150,
         150,
         {"A:click"}},
        {"an inactive element is not there",
         [](UIInputTest& t) {
             t.JournalButton(Engine::FindObject("Canvas"), "B", At(100, 100, 200, 100))
                 ->gameObject()
                 .SetActive(false);
         },
         150,
         150,
         {"A:click"}},
        {"a disabled button component is not there",
         [](UIInputTest& t) {
             // Only the component is disabled; the object and its image stay active. The image can
             // catch the pointer by itself, so the next line turns that off as well, or it would
             // stop the tap as the cover image does above.
             t.JournalButton(Engine::FindObject("Canvas"), "B", At(100, 100, 200, 100))->SetEnabled(false);
             Engine::FindObject("B")->GetComponent<Engine::UI::Image>()->raycastTarget = false;
         },
         150,
         150,
         {"A:click"}},
        {"a tap beside every element reaches nothing", [](UIInputTest&) {}, 1000, 700, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
        JournalButton(canvas, "A", At(100, 100, 200, 100));
        c.build(*this);
        // Whatever building the scene may have written is thrown away, so the comparison sees the
        // tap alone.
        journal.clear();
        TapAt(c.x, c.y);
        EXPECT_EQ(journal, c.want);
        // The next case makes another "Canvas" and "A" and finds them by name, so the old ones
        // have to be gone by then. The frame after the loop lets the engine finish the removal.
        for (GameObject* root : runtime().RootObjects()) Engine::Destroy(root);
        Frame();
    }
}

// The UI keeps what it found on each object from one tap to the next; whatever changed since must
// show in the next tap.
TEST_F(UIInputTest, ATapAfterTheUIChangedLandsWhereTheUIIsNow) {
    struct Case {
        const char* name;
        std::function<void(UIInputTest&)> change;
        float x, y;
        Strings want;
    };
    // Button A at (100,100) 200x100, after a switched-off button "Early" at (1000,100) and before
    // an image "Plain" at (600,100) 200x100 that catches nothing and a switched-off "Cover" over A;
    // each case changes them after a first tap on A.
    const Case cases[] = {
        {"a button put on an element that had none",
         [](UIInputTest& t) {
             // The image on "Plain" still has raycastTarget off, so the new button alone has to
             // make the element catch taps. The first tap saw this object without a button, and
             // that finding must not be reused.
             InCanvas("Plain")->AddComponent<Button>()->onClick.AddListener(
                 [&t] { t.journal.push_back("Plain:click"); });
         },
         650,
         150,
         {"Plain:click"}},
        {"a group put on the canvas that turns its buttons off",
         [](UIInputTest&) {
             // The group goes on an ancestor, and A itself is not touched. A result kept for A
             // must therefore also notice changes higher up.
             Engine::FindObject("Canvas")->AddComponent<Engine::UI::CanvasGroup>()->interactable = false;
         },
         150,
         150,
         {}},
        {"a second group on an object, only that one turning buttons off",
         [](UIInputTest& t) {
             // The first group keeps its defaults and the second says no. Looking only at the
             // first group on an object would leave A clickable.
             GameObject* canvas = Engine::FindObject("Canvas");
             canvas->AddComponent<Engine::UI::CanvasGroup>();
             canvas->AddComponent<Engine::UI::CanvasGroup>()->interactable = false;
             // Not even the pointer's down and up reach a button turned off.
             InCanvas("A")->AddComponent<UiTest::Probe>(t.journal, "A");
         },
         150,
         150,
         {}},
        {"the button destroyed and another made in its place",
         [](UIInputTest& t) {
             // The new button takes over the old rectangle, so a result kept from the first tap
             // would point at a destroyed object. The frame in between lets the removal finish
             // before the replacement is made.
             Engine::Destroy(InCanvas("A"));
             t.Frame();
             t.JournalButton(Engine::FindObject("Canvas"), "New", At(100, 100, 200, 100));
         },
         150,
         150,
         {"New:click"}},
        {"an element switched on before the button",
         [](UIInputTest&) { InCanvas("Early")->SetActive(true); },
         150,
         150,
         {"A:click"}},
        {"an element switched on before the button, tapped itself",
         [](UIInputTest&) { InCanvas("Early")->SetActive(true); },
         1050,
         150,
         {"Early:click"}},
        {"a cover switched on over the button",
         [](UIInputTest&) { InCanvas("Cover")->SetActive(true); },
         150,
         150,
         {}},
        {"the plain image made to catch the pointer over the button",
         [](UIInputTest&) {
             // Moved to the corner and grown to 400x400, "Plain" now contains (150,150). It was
             // made after A, so it lies on top, and without a button it swallows the tap.
             auto* rt = InCanvas("Plain")->GetComponent<Engine::UI::RectTransform>();
             rt->anchoredPosition = {0, 0};
             rt->sizeDelta = {400, 400};
             InCanvas("Plain")->GetComponent<Engine::UI::Image>()->raycastTarget = true;
         },
         150,
         150,
         {}},
        {"the button moved away from the tap",
         [](UIInputTest&) {
             Engine::FindObject("Canvas")
                 ->Find("A")
                 ->GetComponent<Engine::UI::RectTransform>()
                 ->anchoredPosition = {1000, 600};
         },
         150,
         150,
         {}},
        {"the button moved under the tap",
         [](UIInputTest&) {
             // A now shares the rectangle of "Plain", which lies above it but catches nothing, so
             // the tap at (650,150) goes through to A.
             Engine::FindObject("Canvas")
                 ->Find("A")
                 ->GetComponent<Engine::UI::RectTransform>()
                 ->anchoredPosition = {600, 100};
         },
         650,
         150,
         {"A:click"}},
        {"the button scaled down away from the tap",
         [](UIInputTest&) {
             // With its pivot at its corner, A shrinks towards (100,100): 200x100 becomes 40x20,
             // reaching only to (140,120). The tap at (200,150) was inside before and is outside
             // now.
             InCanvas("A")->SetLocalScale({0.2f, 0.2f, 1});
         },
         200,
         150,
         {}},
        {"the button switched off", [](UIInputTest&) { InCanvas("A")->SetActive(false); }, 150, 150, {}},
        {"the button's own component switched off",
         [](UIInputTest&) { InCanvas("A")->GetComponent<Button>()->SetEnabled(false); },
         150,
         150,
         {}},
        {"the view made twice as large",
         [](UIInputTest&) { Engine::UI::SetViewSize(3840, 2160); },
         250,
         250,
         {"A:click"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
        // "Early" comes before A among the children and starts switched off. Switching it on later
        // changes what precedes A, which would expose a kept list that goes by position.
        JournalButton(canvas, "Early", At(1000, 100, 100, 100))->gameObject().SetActive(false);
        JournalButton(canvas, "A", At(100, 100, 200, 100));
        Engine::UI::CreateImage(canvas, "Plain", At(600, 100, 200, 100))->raycastTarget = false;
        Engine::UI::CreateImage(canvas, "Cover", At(0, 0, 400, 400))->gameObject().SetActive(false);
        journal.clear();
        TapAt(150, 150);
        // This first tap is what makes the UI remember the scene. If it fails, the second tap
        // proves nothing, so the test stops here.
        ASSERT_EQ(journal, Strings{"A:click"});
        c.change(*this);
        journal.clear();
        TapAt(c.x, c.y);
        EXPECT_EQ(journal, c.want);
        // One case doubles the view, which moves A to 200..600 by 200..400 in view pixels; that is
        // why its tap at (250,250) hits. Later cases count on one view pixel per reference pixel.
        Engine::UI::SetViewSize(1920, 1080);
        for (GameObject* root : runtime().RootObjects()) Engine::Destroy(root);
        Frame();
    }
}

TEST_F(UIInputTest, PointerUpGoesToThePressedElementAndClicksOnlyOverIt) {
    GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
    Button* a = JournalButton(canvas, "A", At(100, 100, 200, 100));
    a->gameObject().AddComponent<UiTest::Probe>(journal, "A");
    Button* b = JournalButton(canvas, "B", At(400, 100, 200, 100));
    b->gameObject().AddComponent<UiTest::Probe>(journal, "B");

    Engine::UI::InjectPointerDown(150, 150);
    Frame();
    EXPECT_TRUE(a->IsPressed());
    Frame(3);
    // Pressed on A and released over B: A gets the release because it got the press, but no click,
    // as the pointer is no longer over it. B hears nothing at all.
    Engine::UI::InjectPointerUp(450, 150);
    Frame();
    EXPECT_EQ(journal, (Strings{"A:down", "A:up"}));
    EXPECT_FALSE(a->IsPressed());

    journal.clear();
    Engine::UI::InjectPointerDown(150, 150);
    Frame(2);
    // The pointer moved between press and release, but (160,170) is still inside A, so it counts
    // as a click.
    Engine::UI::InjectPointerUp(160, 170);
    Frame();
    EXPECT_EQ(journal, (Strings{"A:down", "A:up", "A:click"}));

    // Two fingers at once: each release belongs to its own press.
    journal.clear();
    // The last argument tells the pointers apart. Pointer 1 is pressed second and released first,
    // so B's click comes while A is still held, and A's own click follows a frame later.
    Engine::UI::InjectPointerDown(150, 150, 0);
    Engine::UI::InjectPointerDown(450, 150, 1);
    Engine::UI::InjectPointerUp(450, 150, 1);
    Frame();
    Engine::UI::InjectPointerUp(150, 150, 0);
    Frame();
    EXPECT_EQ(journal, (Strings{"A:down", "B:down", "B:up", "B:click", "A:up", "A:click"}));
}

// Does what it is told as the pointer goes down or up on its object.
class Acts : public Engine::Component {
public:
    // Either may be left empty, and then that event is ignored. They are set after the component
    // is added, because the cases need the component itself to act on its object.
    std::function<void()> down, up;
    void OnPointerDown(const Engine::PointerEventData&) override {
        if (down) down();
    }
    void OnPointerUp(const Engine::PointerEventData&) override {
        if (up) up();
    }
};

// A pointer event goes to the components the element had when it began, each still active and
// enabled when its turn comes.
TEST_F(UIInputTest, WhatAnElementDoesWithAPointerEventShowsInTheRestOfIt) {
    struct Case {
        const char* name;
        std::function<void(UIInputTest&, Acts&)> arrange;
        Strings want;
    };
    // In each case the acting component comes before the probe on the object, so what it does on
    // the way down or up is already done when the probe's turn comes. An object switched off on
    // the way up loses both the probe's entry and the click.
    const Case cases[] = {
        {"nothing", [](UIInputTest&, Acts&) {}, {"A:down", "A:up", "A:click"}},
        {"the element switched off on the way down",
         [](UIInputTest&, Acts& acts) { acts.down = [&acts] { acts.gameObject().SetActive(false); }; },
         {}},
        {"the element switched off on the way up",
         [](UIInputTest&, Acts& acts) { acts.up = [&acts] { acts.gameObject().SetActive(false); }; },
         {"A:down"}},
        {"a later component switched off on the way down",
         [](UIInputTest&, Acts& acts) {
             // The probe misses both down and up, but the button is a component of its own and
             // still clicks.
             acts.down = [&acts] { acts.gameObject().GetComponent<UiTest::Probe>()->SetEnabled(false); };
         },
         {"A:click"}},
        {"a component added on the way down",
         [](UIInputTest& t, Acts& acts) {
             // The newcomer misses the down that was under way when it was added, then hears the
             // up that follows, after the older probe.
             acts.down = [&t, &acts] { acts.gameObject().AddComponent<UiTest::Probe>(t.journal, "new"); };
         },
         {"A:down", "A:up", "new:up", "A:click"}},
        {"everything destroyed at once on the way down",
         [](UIInputTest&, Acts& acts) {
             // This takes away the canvas, the button and the acting component while its own
             // handler is still running. Neither the rest of the down nor the later up may reach
             // them, so the journal stays empty.
             acts.down = [] { Engine::Runtime::Current()->LoadSceneNow("Empty"); };
         },
         {}},
    };
    // Loading goes by name, so the scene must be registered before the case that loads it runs.
    runtime().RegisterScene("Empty", [] {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
        Button* a = JournalButton(canvas, "A", At(100, 100, 200, 100));
        // The order matters: this component has to be added before the probe on the next line, or
        // the probe would hear the event before anything was changed.
        c.arrange(*this, *a->gameObject().AddComponent<Acts>());
        a->gameObject().AddComponent<UiTest::Probe>(journal, "A");
        journal.clear();
        TapAt(150, 150);
        EXPECT_EQ(journal, c.want);
        for (GameObject* root : runtime().RootObjects()) Engine::Destroy(root);
        Frame();
    }
}

TEST_F(UIInputTest, ButtonListenersRunInOrderAndRunTimeOnesCanBeRemoved) {
    GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
    Button* button = Engine::UI::CreateButton(canvas, "Button", "Go", At(100, 100, 200, 100));
    Strings calls;
    button->onClick.AddPersistentListener([&] { calls.push_back("scene"); });
    button->onClick.AddListener([&] { calls.push_back("first"); });
    // The number returned here is what later removes this one listener and leaves its neighbours
    // in place.
    const int second = button->onClick.AddListener([&] { calls.push_back("second"); });
    button->onClick.AddListener([&] { calls.push_back("third"); });

    Tap(button->gameObject());
    EXPECT_EQ(calls, (Strings{"scene", "first", "second", "third"}));

    calls.clear();
    button->onClick.RemoveListener(second);
    Tap(button->gameObject());
    EXPECT_EQ(calls, (Strings{"scene", "first", "third"}));

    calls.clear();
    button->onClick.RemoveAllListeners();
    // The count leaves out the persistent listener, which RemoveAllListeners does not touch: the
    // next tap still calls "scene".
    EXPECT_EQ(button->onClick.ListenerCount(), 0u);
    Tap(button->gameObject());
    EXPECT_EQ(calls, (Strings{"scene"}));

    // A listener that clears the list mid-click: the click still runs the list it started with.
    calls.clear();
    // The first tap gives "scene", "clearer", "after", although the list is emptied halfway
    // through; the second gives only "scene". Running the live list instead would lose "after" or
    // walk a list that is changing.
    button->onClick.AddListener([&] {
        calls.push_back("clearer");
        button->onClick.RemoveAllListeners();
    });
    button->onClick.AddListener([&] { calls.push_back("after"); });
    Tap(button->gameObject());
    Tap(button->gameObject());
    EXPECT_EQ(calls, (Strings{"scene", "clearer", "after", "scene"}));
}

TEST_F(UIInputTest, ProgrammaticClicksObeyInteractableAndActivation) {
    GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
    Button* button = Engine::UI::CreateButton(canvas, "Button", "Go", At(100, 100, 200, 100));
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    struct Case {
        const char* name;
        bool interactable, active, groupInteractable;
        bool clicks;
    };
    auto* group = canvas->AddComponent<Engine::UI::CanvasGroup>();
    const Case cases[] = {
        {"plain", true, true, true, true},
        {"not interactable", false, true, true, false},
        {"inactive", true, false, true, false},
        {"in a group that is not interactable", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three switches are set again in each round, so nothing carries over from the case
        // before.
        button->interactable = c.interactable;
        button->gameObject().SetActive(c.active);
        group->interactable = c.groupInteractable;
        clicks = 0;
        EXPECT_EQ(button->Click(), c.clicks);
        // Being interactable does not depend on being active: in the inactive case this is true
        // although the click on the line before was refused.
        EXPECT_EQ(button->IsInteractable(), c.interactable && c.groupInteractable);
        if (c.active) {
            Tap(button->gameObject());
            // Two clicks are expected, one from Click() above and one from the tap. Where clicking
            // is refused, neither may count.
            EXPECT_EQ(clicks, c.clicks ? 2 : 0);
        }
    }
}

TEST_F(UIInputTest, InputAreaGetsPointerDownAndUpAndSpacePressesIt) {
    GameObject* canvas = Engine::UI::CreateCanvas("Hud");
    Button* area = Engine::UI::CreateInputArea(canvas, "InputArea");
    area->gameObject().AddComponent<UiTest::Probe>(journal, "area");
    area->onClick.AddPersistentListener([this] { journal.push_back("area:tap"); });
    JournalButton(canvas, "Pause", At(1800, 20, 100, 100));

    Engine::UI::InjectPointerDown(900, 500);
    Frame();
    EXPECT_EQ(journal, (Strings{"area:down"}));
    Frame(5);
    EXPECT_EQ(journal.size(), 1u) << "a held pointer is one press";
    // The release is far from the press, but both points lie on the full-screen area, so it is
    // still a tap.
    Engine::UI::InjectPointerUp(1200, 800);
    Frame();
    EXPECT_EQ(journal, (Strings{"area:down", "area:up", "area:tap"}));

    journal.clear();
    TapAt(1850, 70);
    EXPECT_EQ(journal, (Strings{"Pause:click"})) << "a button over the area keeps its taps";

    journal.clear();
    // One injected key stands for a full press and release, so a single frame brings down, up and
    // tap.
    Engine::UI::InjectKey(Engine::UI::Key::Space);
    Frame();
    EXPECT_EQ(journal, (Strings{"area:down", "area:up", "area:tap"}));

    journal.clear();
    // Here the key goes down and up as separate events with three frames between them. Holding it
    // must not repeat the press, so the result is the same three entries.
    Engine::Input::PushKey(Engine::Input::Kind::KeyDown, Engine::Input::Key::Space);
    Frame(3);
    Engine::Input::PushKey(Engine::Input::Kind::KeyUp, Engine::Input::Key::Space);
    Frame();
    EXPECT_EQ(journal, (Strings{"area:down", "area:up", "area:tap"}));

    // Switched off while held, the area hears nothing of the release.
    journal.clear();
    // The area is switched off between press and release, so neither the up nor the tap may
    // arrive.
    Engine::UI::InjectPointerDown(900, 500);
    Frame();
    area->gameObject().SetActive(false);
    Engine::UI::InjectPointerUp(900, 500);
    Frame();
    EXPECT_EQ(journal, (Strings{"area:down"}));
    Engine::UI::InjectKey(Engine::UI::Key::Space);
    Frame();
    EXPECT_EQ(journal, (Strings{"area:down"})) << "Space presses only an active area";
}

// Notes each frame in which the back key went down.
class BackWatcher : public Engine::Component {
public:
    std::vector<std::int64_t> frames;
    void Update() override {
        if (Engine::UI::BackKeyDown()) frames.push_back(Engine::Time::FrameCount());
    }
};

TEST_F(UIInputTest, BackKeyIsDownForOneFrame) {
    auto* watcher = Engine::CreateObject("Watcher")->AddComponent<BackWatcher>();
    Frame(2);
    // A key injected between frames is seen by the next one, hence the current count plus one.
    // Three frames are then stepped, so a key that stayed down would be noted more than once.
    const std::int64_t next = Engine::Time::FrameCount() + 1;
    Engine::UI::InjectKey(Engine::UI::Key::Back);
    Frame(3);
    EXPECT_EQ(watcher->frames, (std::vector<std::int64_t>{next}));
    EXPECT_FALSE(Engine::UI::BackKeyDown());
}

TEST_F(UIInputTest, TextFieldTakesTypedTextWhileFocused) {
    GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
    auto* field = Engine::UI::CreateInputField(canvas, "Tokens", "Amount", At(100, 100, 400, 80));
    field->characterLimit = 4;
    Strings changes, ends;
    field->onValueChanged.AddListener([&](const std::string& s) { changes.push_back(s); });
    field->onEndEdit.AddListener([&](const std::string& s) { ends.push_back(s); });

    Engine::UI::InjectText("7");
    Frame();
    EXPECT_EQ(field->text, "") << "typing goes nowhere before a field is focused";

    Tap(field->gameObject());
    EXPECT_TRUE(field->IsFocused());
    EXPECT_TRUE(Engine::UI::WantsTextInput());
    // Both pieces arrive in one frame but are reported as two changes. With a limit of 4, "12"
    // leaves room for two characters: "é" and "4" go in and "5" is dropped. Counting bytes would
    // have stopped after "é", which takes two in UTF-8.
    Engine::UI::InjectText("12");
    Engine::UI::InjectText("é45");
    Frame();
    EXPECT_EQ(field->text, "12é4") << "the limit counts characters";
    // Each key press reports its own change, and the first removes the whole "4", the second the
    // whole two-byte "é".
    Engine::UI::InjectKey(Engine::UI::Key::Backspace);
    Engine::UI::InjectKey(Engine::UI::Key::Backspace);
    Frame();
    EXPECT_EQ(field->text, "12");
    EXPECT_EQ(changes, (Strings{"12", "12é4", "12é", "12"}));

    Engine::UI::InjectKey(Engine::UI::Key::Enter);
    Frame();
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ends, (Strings{"12"}));

    // Ending an edit is reported even though the text did not change this time, so "12" appears
    // twice.
    Tap(field->gameObject());
    TapAt(1500, 900);
    EXPECT_FALSE(field->IsFocused()) << "a tap elsewhere ends the edit";
    EXPECT_FALSE(Engine::UI::WantsTextInput());
    EXPECT_EQ(ends, (Strings{"12", "12"}));

    field->interactable = false;
    Tap(field->gameObject());
    EXPECT_FALSE(field->IsFocused());
}

TEST_F(UIInputTest, EditingKeysWorkAtTheCaret) {
    GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
    auto* field = Engine::UI::CreateInputField(canvas, "Name", "Name", At(100, 100, 600, 80));
    field->text = "ab";
    Tap(field->gameObject());
    EXPECT_EQ(field->caretPosition, 2u) << "focus puts the caret at the end";
    using K = Engine::UI::Key;
    // The steps build on one another, both text and caret. From "ab" with the caret at 2, Left
    // moves it to 1 and "X" gives "aXb" with the caret at 2. Adding or reordering a step changes
    // what the later ones must expect. In the last step the escape character goes but the
    // printable "[31m" after it stays.
    const struct {
        std::vector<K> keys;
        const char* typed;
        const char* want;
    } steps[] = {
        {{K::Left}, "X", "aXb"},
        {{K::Home}, "<", "<aXb"},
        {{K::End}, ">", "<aXb>"},
        {{K::Home, K::Delete}, "", "aXb>"},
        {{K::Right, K::Right, K::Backspace}, "", "ab>"},
        {{K::End, K::Delete}, "", "ab>"},      // nothing after the caret
        {{K::Home, K::Backspace}, "", "ab>"},  // nothing before it
        {{K::Right},
         "\xc3\xa9\xc3\xa9",
         "a\xc3\xa9\xc3\xa9"
         "b>"},
        {{K::Left, K::Backspace},
         "",
         "a\xc3\xa9"
         "b>"},  // whole characters, never half of one
        {{K::End},
         "c\nd\te\x1b[31m",
         "a\xc3\xa9"
         "b>cde[31m"},  // pasted control characters are dropped
    };
    for (const auto& step : steps) {
        // The keys go in before the text, since they place the caret where the text is to land.
        for (K key : step.keys) Engine::UI::InjectKey(key);
        if (*step.typed) Engine::UI::InjectText(step.typed);
        Frame();
        EXPECT_EQ(field->text, step.want);
    }
    EXPECT_TRUE(field->IsFocused());
}

TEST_F(UIInputTest, TabEnterAndBackMoveFocusAndOnlyEnterSubmits) {
    GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
    auto* email = Engine::UI::CreateInputField(canvas, "Email", "E-mail", At(100, 100, 600, 80));
    auto* password = Engine::UI::CreateInputField(canvas, "Password", "Password", At(100, 200, 600, 80));
    auto* hidden = Engine::UI::CreateInputField(canvas, "Off", "", At(100, 300, 600, 80));
    // This field sits last in line, so Tab from the password field has to pass over it and wrap
    // round to the first.
    hidden->interactable = false;
    Strings submitted;
    password->onSubmit.AddListener([&](const std::string& s) { submitted.push_back(s); });
    auto* watcher = Engine::CreateObject("Watcher")->AddComponent<BackWatcher>();

    Tap(email->gameObject());
    Engine::UI::InjectKey(Engine::UI::Key::Tab);
    Frame();
    EXPECT_TRUE(password->IsFocused());
    Engine::UI::InjectKey(Engine::UI::Key::Tab);
    Frame();
    EXPECT_TRUE(email->IsFocused()) << "Tab wraps round and skips a field that cannot be used";
    // Going backwards from the first field also wraps and skips the unusable one. The text follows
    // in the same frame, so the focus must have moved before the text is handled.
    Engine::UI::InjectKey(Engine::UI::Key::ShiftTab);
    Engine::UI::InjectText("pw 1");
    Frame();
    EXPECT_EQ(password->text, "pw 1");

    // The second frame would show a back key that was merely reported late.
    Engine::UI::InjectKey(Engine::UI::Key::Back);
    Frame(2);
    EXPECT_FALSE(password->IsFocused()) << "Esc leaves the field";
    EXPECT_TRUE(watcher->frames.empty()) << "and is no back key then";
    EXPECT_TRUE(submitted.empty());

    Tap(password->gameObject());
    // Leaving with Esc submitted nothing but kept the text, so Enter now submits what was typed
    // earlier.
    Engine::UI::InjectKey(Engine::UI::Key::Enter);
    Frame();
    EXPECT_FALSE(password->IsFocused());
    EXPECT_EQ(submitted, Strings{"pw 1"});
    Engine::UI::InjectKey(Engine::UI::Key::Back);
    Frame();
    EXPECT_EQ(watcher->frames.size(), 1u) << "with no field focused Esc is the back key";
}

TEST_F(UIInputTest, SpaceTypesIntoAFocusedFieldInsteadOfTapping) {
    GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
    Button* area = Engine::UI::CreateInputArea(canvas, "Area");
    area->onClick.AddListener([this] { journal.push_back("area:click"); });
    // The field sits on a canvas of higher order because the input area fills its own canvas; the
    // tap has to reach the field and not the area.
    auto* field =
        Engine::UI::CreateInputField(Engine::UI::CreateCanvas("Over", 1), "Field", "", At(100, 100, 600, 80));
    Engine::UI::InjectKey(Engine::UI::Key::Space);
    Frame();
    EXPECT_EQ(journal, Strings{"area:click"});
    Tap(field->gameObject());
    // The key and its character are injected separately. The key must neither tap the area nor
    // type anything, so the field ends up with exactly one space.
    Engine::UI::InjectKey(Engine::UI::Key::Space);
    Engine::UI::InjectText(" ");
    Frame();
    EXPECT_EQ(journal, Strings{"area:click"});
    EXPECT_EQ(field->text, " ");
}

TEST_F(UIInputTest, ObjectAtNamesWhereATapWouldGo) {
    GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
    Button* a = JournalButton(canvas, "A", At(100, 100, 200, 100));
    EXPECT_EQ(Engine::UI::ObjectAt({150, 150}), &a->gameObject());
    EXPECT_EQ(Engine::UI::ObjectAt({50, 50}), nullptr);
    // The button would still stop a tap here, but nothing would respond to it, so the answer is
    // null just as it is beside the button.
    a->interactable = false;
    EXPECT_EQ(Engine::UI::ObjectAt({150, 150}), nullptr);
}

}  // namespace
