// Where UI elements land: anchors, pivots, stretching, view scaling, object scale and layout groups.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "runtime/ui/ui_system.h"
#include "ui_fixture.h"

namespace {

using Engine::GameObject;
using Engine::Vector2;
using Engine::UI::Rect;
using Engine::UI::RectTransform;

class UILayoutTest : public UiTest::UITest {};

::testing::AssertionResult SameRect(const Rect& got, const Rect& want) {
    const auto off = [](float a, float b) { return std::fabs(a - b) > 0.01f; };
    if (off(got.x, want.x) || off(got.y, want.y) || off(got.width, want.width) ||
        off(got.height, want.height))
        return ::testing::AssertionFailure()
               << "got (" << got.x << "," << got.y << " " << got.width << "x" << got.height << ") want ("
               << want.x << "," << want.y << " " << want.width << "x" << want.height << ")";
    return ::testing::AssertionSuccess();
}

TEST_F(UILayoutTest, RectsFollowAnchorsPivotsAndTheViewScale) {
    // Wanted rects are in view pixels from the top left, y growing downwards. The layout is
    // written for a 1920x1080 reference, so the view size also sets the scale.
    struct Case {
        const char* name;
        int viewW, viewH;
        std::function<void(RectTransform&)> set;
        Rect want;
    };
    const Case cases[] = {
        {"centred",
         1920,
         1080,
         [](RectTransform& r) {
             // Anchors and pivot default to the middle: (1920 - 200) / 2 = 860 and (1080 - 100) /
             // 2 = 490.
             r.sizeDelta = {200, 100};
         },
         {860, 490, 200, 100}},
        {"top left corner",
         1920,
         1080,
         [](RectTransform& r) {
             r.SetAnchor({0, 0});
             r.pivot = {0, 0};
             r.anchoredPosition = {10, 20};
             r.sizeDelta = {100, 50};
         },
         {10, 20, 100, 50}},
        {"bottom right, pivot at its corner",
         1920,
         1080,
         [](RectTransform& r) {
             // The bottom right corner lands at (1915, 1075); taking off the default 100x100 size
             // gives (1815, 975).
             r.SetAnchor({1, 1});
             r.pivot = {1, 1};
             r.anchoredPosition = {-5, -5};
         },
         {1815, 975, 100, 100}},
        {"stretched with an inset",
         1920,
         1080,
         [](RectTransform& r) { r.Stretch(10); },
         {10, 10, 1900, 1060}},
        {"stretched across the top",
         1920,
         1080,
         [](RectTransform& r) {
             // The anchors span the parent in x and meet in y. sizeDelta adds to that span: 1920 +
             // 0 wide, 0 + 120 high.
             r.anchorMin = {0, 0};
             r.anchorMax = {1, 0};
             r.pivot = {0.5f, 0};
             r.sizeDelta = {0, 120};
         },
         {0, 0, 1920, 120}},
        {"half-size view scales everything",
         960,
         540,
         [](RectTransform& r) {
             // The scale is 960 / 1920 = 0.5, so the size is 100x50 about (480, 270), which starts
             // at (430, 245).
             r.sizeDelta = {200, 100};
         },
         {430, 245, 100, 50}},
        {"a taller view grows the canvas downwards",
         1920,
         1440,
         [](RectTransform& r) {
             // Width asks for a scale of 1 and height for 1.33. The element stays 100x100, so the
             // smaller one is used, while the corner still reaches the bottom at 1440.
             r.SetAnchor({1, 1});
             r.pivot = {1, 1};
         },
         {1820, 1340, 100, 100}},
        {"a wider view keeps the height",
         2560,
         1080,
         [](RectTransform& r) { r.Stretch(); },
         {0, 0, 2560, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each case, since the size from the one before would otherwise stay.
        Engine::UI::SetViewSize(c.viewW, c.viewH);
        Engine::GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
        auto* rt = Engine::UI::CreateElement(canvas, "Element", {})->GetComponent<RectTransform>();
        c.set(*rt);
        // No Frame() runs after the change, so ScreenRect must follow it by itself.
        EXPECT_TRUE(SameRect(rt->ScreenRect(), c.want));
        Engine::Destroy(canvas);
        Frame();
    }
}

TEST_F(UILayoutTest, ObjectScaleShrinksAnElementAndItsChildrenAboutThePivot) {
    Engine::GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
    Engine::UI::Placement centred;
    centred.size = {400, 400};
    Engine::GameObject* panel = Engine::UI::CreateElement(canvas, "Panel", centred);
    Engine::UI::Placement fill;
    fill.stretch = true;
    Engine::GameObject* child = Engine::UI::CreateElement(panel, "Child", fill);
    Engine::GameObject* corner = Engine::UI::CreateElement(panel, "Corner", At(0, 0, 100, 100));

    // The panel covered 400x400 from (760, 340) with its pivot at (960, 540). Half scale gives
    // 200x200 from (960 - 100, 540 - 100); the corner element keeps the panel's top left and
    // shrinks to 50x50.
    panel->SetLocalScale({0.5f, 0.5f, 1});
    EXPECT_TRUE(SameRect(panel->GetComponent<RectTransform>()->ScreenRect(), {860, 440, 200, 200}));
    EXPECT_TRUE(SameRect(child->GetComponent<RectTransform>()->ScreenRect(), {860, 440, 200, 200}));
    EXPECT_TRUE(SameRect(corner->GetComponent<RectTransform>()->ScreenRect(), {860, 440, 50, 50}));

    // Zero scale collapses the child onto the panel's pivot, with a position but no size.
    panel->SetLocalScale({0, 0, 1});
    EXPECT_TRUE(SameRect(child->GetComponent<RectTransform>()->ScreenRect(), {960, 540, 0, 0}));
}

TEST_F(UILayoutTest, LayoutGroupStacksActiveChildrenInOrder) {
    Engine::GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
    Engine::GameObject* list = Engine::UI::CreateElement(canvas, "List", At(100, 100, 600, 800));
    auto* layout = list->AddComponent<Engine::UI::LayoutGroup>();
    layout->spacing = 10;
    // Padding moves the rows to (120, 120) and cuts their width to 600 - 40 = 560, whatever they
    // asked for; their height of 100 stays.
    layout->padding = 20;
    std::vector<Engine::GameObject*> rows;
    for (int i = 0; i < 3; ++i) rows.push_back(Engine::UI::CreateElement(list, "Row", At(0, 0, 50, 100)));
    // A switched-off row takes neither height nor spacing: the third starts at 120 + 100 + 10 =
    // 230, not at 340.
    rows[1]->SetActive(false);

    EXPECT_TRUE(SameRect(rows[0]->GetComponent<RectTransform>()->ScreenRect(), {120, 120, 560, 100}));
    EXPECT_TRUE(SameRect(rows[2]->GetComponent<RectTransform>()->ScreenRect(), {120, 230, 560, 100}));

    Engine::GameObject* row = Engine::UI::CreateElement(canvas, "Row", At(100, 100, 600, 200));
    auto* across = row->AddComponent<Engine::UI::LayoutGroup>();
    across->axis = Engine::UI::LayoutGroup::Axis::Horizontal;
    // The cells keep their height of 100 instead of filling 200 - 40 = 160. The second starts at
    // 120 + 50 + 10 = 180.
    across->expandCross = false;
    across->padding = 20;
    across->spacing = 10;
    Engine::GameObject* first = Engine::UI::CreateElement(row, "Cell", At(0, 0, 50, 100));
    Engine::GameObject* second = Engine::UI::CreateElement(row, "Cell", At(0, 0, 70, 100));
    EXPECT_TRUE(SameRect(first->GetComponent<RectTransform>()->ScreenRect(), {120, 120, 50, 100}));
    EXPECT_TRUE(SameRect(second->GetComponent<RectTransform>()->ScreenRect(), {180, 120, 70, 100}));
}

TEST_F(UILayoutTest, ObjectsWithoutARectFillTheirParent) {
    Engine::GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
    Engine::GameObject* panel = Engine::UI::CreateElement(canvas, "Panel", At(100, 50, 300, 200));
    // A plain object without a RectTransform. Inner is placed against the panel through it, at
    // (100 + 10, 50 + 10).
    Engine::GameObject* group = Engine::CreateObject("Group", panel);
    Engine::GameObject* inner = Engine::UI::CreateElement(group, "Inner", At(10, 10, 20, 20));
    EXPECT_TRUE(SameRect(inner->GetComponent<RectTransform>()->ScreenRect(), {110, 60, 20, 20}));
}

// Asks where a tap would land while its object is being destroyed, as a screen might.
class AskWhileDestroyed : public Engine::Component {
public:
    // The answer is dropped; what counts is that the UI is queried while its tree is coming apart.
    void OnDestroy() override { Engine::UI::ObjectAt({0, 0}); }
};

// Runs a layout and gives the object names in its order: trees sorted by order, parents ahead of
// their children.
std::vector<std::string> LaidOut() {
    std::vector<std::string> names;
    for (const auto& e : Engine::UI::UISystem::Get()->Layout()) names.push_back(e.object->Name());
    return names;
}

// The UI keeps which trees it found from one layout to the next; whatever changed since must show
// in the next.
TEST_F(UILayoutTest, EachLayoutTakesTheUITreesAsTheyAreNow) {
    using Names = std::vector<std::string>;
    // want is the complete list in order. Stage precedes Front although Inner has order 3: a tree
    // ranks by its root, and Stage, having no canvas, comes right after Back's 0.
    struct Case {
        const char* name;
        std::function<void()> change;
        Names want;
    };
    const auto find = [](const char* name) { return Engine::FindObject(name); };
    const auto canvasOf = [](GameObject* o) { return o->GetComponent<Engine::UI::Canvas>(); };
    // Switched off: not to be found by name.
    GameObject* shelf = nullptr;
    // The table is built before the objects exist, so its lambdas hold these pointers by reference
    // and the loop fills them for each case.
    GameObject* later = nullptr;
    // Canvases Back (order 0) and Front (1); a switched-off Shelf holding canvas Stored (2); a plain
    // Stage holding canvas Inner (3), whose image asks the UI while it is destroyed; canvas Later (4),
    // made switched off, so that its components have not woken yet.
    const Case cases[] = {
        {"nothing changed", [] {}, {"Back", "B", "Stage", "Inner", "I", "Front", "F"}},
        {"a canvas switched off",
         [&] { find("Front")->SetActive(false); },
         {"Back", "B", "Stage", "Inner", "I"}},
        {"a canvas switched on again after a layout without it",
         [&] {
             GameObject* front = find("Front");
             front->SetActive(false);
             Engine::CreateObject("Spare");  // the trees are looked at anew
             // Makes the UI settle on trees without Front, so switching it on must be noticed as a
             // change of its own.
             LaidOut();
             front->SetActive(true);
         },
         {"Back", "B", "Stage", "Inner", "I", "Front", "F"}},
        {"a canvas sorted under another",
         [&] { canvasOf(find("Front"))->sortingOrder = -1; },
         {"Front", "F", "Back", "B", "Stage", "Inner", "I"}},
        {"a canvas taken out from under a switched-off object",
         [&] { shelf->Find("Stored")->SetParent(nullptr); },
         {"Back", "B", "Stage", "Inner", "I", "Front", "F", "Stored", "S"}},
        {"a tree put under a switched-off object",
         [&] { find("Back")->SetParent(shelf); },
         {"Stage", "Inner", "I", "Front", "F"}},
        {"a canvas switched on for the first time",
         [&] { later->SetActive(true); },
         {"Back", "B", "Stage", "Inner", "I", "Front", "F", "Later", "L"}},
        {"a canvas made",
         [] {
             Engine::UI::CreateImage(Engine::UI::CreateCanvas("New", 1), "N", UiTest::UITest::At(0, 0, 9, 9));
         },
         {"Back", "B", "Stage", "Inner", "I", "Front", "F", "New", "N"}},
        {"a canvas destroyed", [&] { Engine::Destroy(find("Back")); }, {"Stage", "Inner", "I", "Front", "F"}},
        {"the last UI under a plain object destroyed, asked meanwhile",
         [&] { Engine::Destroy(find("Inner")); },
         {"Back", "B", "Front", "F"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::UI::CreateImage(Engine::UI::CreateCanvas("Back", 0), "B", At(0, 0, 10, 10));
        Engine::UI::CreateImage(Engine::UI::CreateCanvas("Front", 1), "F", At(0, 0, 10, 10));
        shelf = Engine::CreateObject("Shelf");
        GameObject* stored = Engine::UI::CreateCanvas("Stored", 2);
        Engine::UI::CreateImage(stored, "S", At(0, 0, 10, 10));
        stored->SetParent(shelf);
        shelf->SetActive(false);
        GameObject* inner = Engine::UI::CreateCanvas("Inner", 3);
        inner->SetParent(Engine::CreateObject("Stage"));
        Engine::UI::CreateImage(inner, "I", At(0, 0, 10, 10))->gameObject().AddComponent<AskWhileDestroyed>();
        later = Engine::CreateObject("Later");
        // Must come before the canvas and image are added: switched off afterwards, they would
        // already have woken, and the first switch-on would not be tested.
        later->SetActive(false);
        later->AddComponent<Engine::UI::Canvas>()->sortingOrder = 4;
        Engine::UI::CreateImage(later, "L", At(0, 0, 10, 10));
        Frame();
        // Primes the kept trees. Without this the layout below would be the first, and a stale
        // list could not show.
        LaidOut();
        c.change();
        Frame();
        EXPECT_EQ(LaidOut(), c.want);
        // Clears what a case left, Spare and New included, because the next case makes objects
        // with the same names.
        for (GameObject* root : runtime().RootObjects()) Engine::Destroy(root);
        Frame();
    }
}

}  // namespace
