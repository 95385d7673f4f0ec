// The tutorial and how-to-play viewers: one page at a time, previous and next available as the page
// allows, back at the first page whenever opened.
#include <string>
#include <vector>

#include "screens/page_viewer.h"
#include "screens_fixture.h"

namespace ScreensTest {
namespace {

// The same tests run against either viewer, which must therefore share these member names and
// behave alike. As the base class depends on the type, the test bodies reach its members through
// this.
template <class Viewer>
class PageViewerTest : public ScreensFixture {
protected:
    // Builds a canvas with the page image and two buttons, loads it and steps one frame. viewer is
    // set by the scene builder, so it is valid only once the load has run.
    void Open(std::vector<std::string> pages) {
        // The pages are captured by value, so the builder keeps its own copy and does not depend
        // on the caller's argument.
        runtime().RegisterScene("Pages", [this, pages] {
            Engine::GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
            Engine::UI::Placement fill;
            fill.stretch = true;
            Engine::UI::Image* screen = Engine::UI::CreateImage(canvas, "Screen", fill);
            Engine::UI::Placement left, right;
            left.position = {-600, 400};
            right.position = {600, 400};
            viewer = screen->gameObject().AddComponent<Viewer>();
            viewer->tutorialScreen = screen;
            viewer->previousButton = Engine::UI::CreateButton(canvas, "Previous", "<", left, "Button");
            viewer->nextButton = Engine::UI::CreateButton(canvas, "Next", ">", right, "Button");
            viewer->tutorialScreens = pages;
        });
        runtime().LoadSceneNow("Pages");
        runtime().Step();
    }

    enum class Press { None, Next, Previous, Reopen };
    // One press and the state expected right after it: the page index and whether each button can
    // be pressed.
    struct Step {
        Press press;
        int page;
        bool previousOn, nextOn;
    };
    // Steps build on each other: each press starts from the page the row before it left. An ASSERT
    // that fails ends the whole run, as the later rows would start from the wrong page.
    void Run(const std::vector<Step>& steps) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            switch (s.press) {
                case Press::None:
                    break;
                case Press::Next:
                    ASSERT_TRUE(viewer->nextButton->Click());
                    break;
                case Press::Previous:
                    ASSERT_TRUE(viewer->previousButton->Click());
                    break;
                case Press::Reopen:
                    // Off and on again without a frame between, so the return to the first page
                    // must happen on activation itself.
                    viewer->gameObject().SetActive(false);
                    viewer->gameObject().SetActive(true);
                    break;
            }
            EXPECT_EQ(viewer->tutorialIndex, s.page);
            EXPECT_EQ(viewer->tutorialScreen->sprite,
                      viewer->tutorialScreens[static_cast<std::size_t>(s.page)]);
            EXPECT_EQ(viewer->previousButton->interactable, s.previousOn);
            EXPECT_EQ(viewer->nextButton->interactable, s.nextOn);
            // A button that is off cannot be pressed.
            if (!s.previousOn) {
                EXPECT_FALSE(viewer->previousButton->Click());
            }
            if (!s.nextOn) {
                EXPECT_FALSE(viewer->nextButton->Click());
            }
            // Checked a second time, because the refused clicks above must not have moved the
            // page.
            EXPECT_EQ(viewer->tutorialIndex, s.page);
        }
    }

    Viewer* viewer = nullptr;
};

using Viewers = ::testing::Types<TutorialPanel, HowToPlayPanel>;
TYPED_TEST_SUITE(PageViewerTest, Viewers);

TYPED_TEST(PageViewerTest, ThreePagesForwardBackAndReopened) {
    using P = typename TestFixture::Press;
    this->Open({"Page1", "Page2", "Page3"});
    EXPECT_EQ(this->log.Count("3"), 1u) << "the page count is logged on opening";
    this->Run({
        {P::None, 0, false, true},
        {P::Next, 1, true, true},
        {P::Next, 2, true, false},
        {P::Previous, 1, true, true},
        {P::Previous, 0, false, true},
        {P::Next, 1, true, true},
        {P::Next, 2, true, false},
        {P::Reopen, 0, false, true},  // closed on the last page
        {P::Next, 1, true, true},
    });
    // One line from the first opening and one from the reopening; turning pages adds none.
    EXPECT_EQ(this->log.Count("3"), 2u);
}

TYPED_TEST(PageViewerTest, OnePageOffersNextUntilItIsPressed) {
    using P = typename TestFixture::Press;
    this->Open({"Only"});
    // With a single page, next is on at first. Pressing it keeps the index at 0 and turns the
    // button off, and reopening turns it on again.
    this->Run({
        {P::None, 0, false, true},
        {P::Next, 0, false, false},
        {P::Reopen, 0, false, true},
    });
}

TYPED_TEST(PageViewerTest, ClosedItListensToNeitherButton) {
    this->Open({"Page1", "Page2"});
    EXPECT_EQ(this->viewer->nextButton->onClick.ListenerCount(), 1u);
    this->viewer->gameObject().SetActive(false);
    EXPECT_EQ(this->viewer->nextButton->onClick.ListenerCount(), 0u);
    EXPECT_EQ(this->viewer->previousButton->onClick.ListenerCount(), 0u);
    // The buttons belong to the canvas, not to the viewer, so they stay in the scene when it is
    // switched off; with its listeners gone, a click no longer turns the page.
    this->viewer->nextButton->Click();
    EXPECT_EQ(this->viewer->tutorialIndex, 0);
}

// The menu's how-to-play popup, as the shipped data makes it: the four pages with their words, the
// buttons and a lit dot that follows the page, back at the first page when opened again.
class HowToPlayPopupTest : public ScreensFixture {};

TEST_F(HowToPlayPopupTest, ThePopupPagesThroughTheShippedPages) {
    // Registering the scenes comes first, before the popup is asked for by name.
    ASSERT_TRUE(Calvora::Scenes::RegisterScenes({}));
    // The first opening ends on the third page, so the second shows that the popup starts over
    // rather than where it was left.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        Engine::Popups::Popup popup = Engine::Popups::Get("HowToPlay");
        ASSERT_TRUE(popup.IsValid());
        popup.Show(Engine::Popups::Transition::Instant);
        runtime().Step();
        auto* viewer = popup.Panel()->GetComponentInChildren<HowToPlayPanel>();
        ASSERT_NE(viewer, nullptr);
        ASSERT_EQ(viewer->tutorialScreens, (std::vector<std::string>{"HowToPlayTap", "HowToPlayHold",
                                                                     "HowToPlayForms", "HowToPlayCrash"}));
        ASSERT_EQ(viewer->pageDots.size(), 4u);
        ASSERT_EQ(viewer->pageArt.size(), 4u);
        for (int page = 0; page < 4; ++page) {
            EXPECT_EQ(viewer->tutorialIndex, page);
            EXPECT_EQ(viewer->tutorialScreen->sprite, viewer->tutorialScreens[page]);
            EXPECT_EQ(viewer->captionText->text, viewer->captions[page]);
            EXPECT_FALSE(viewer->captionText->text.empty());
            for (int dot = 0; dot < 4; ++dot) {
                // Comparing with dot == page checks the unlit dots as well: on page 1, dot 1 must
                // have the lit colour and dots 0, 2 and 3 must not.
                EXPECT_EQ(viewer->pageDots[dot]->color == viewer->dotOn, dot == page) << "dot " << dot;
                EXPECT_EQ(viewer->pageArt[dot]->ActiveInHierarchy(), dot == page) << "pictures " << dot;
            }
            EXPECT_FALSE(viewer->pageArt[page]->Children().empty()) << "the page has its pictures";
            EXPECT_EQ(viewer->previousButton->interactable, page > 0);
            EXPECT_EQ(viewer->nextButton->interactable, page < 3);
            // Next is off on the last page, so a click there would be refused; three clicks take
            // the loop from page 0 to page 3.
            if (page < 3) {
                ASSERT_TRUE(viewer->nextButton->Click());
            }
        }
        ASSERT_TRUE(viewer->previousButton->Click());
        EXPECT_EQ(viewer->tutorialIndex, 2);
        // Close is the popup's own button.
        ASSERT_TRUE(popup.Button(0)->Click());
        // Hiding takes kHideSeconds, so the popup is counted as gone only after that time plus a
        // small margin.
        Seconds(Engine::Popups::kHideSeconds + 0.1);
        EXPECT_EQ(Engine::Popups::VisibleCount("HowToPlay"), 0);
    }
}

}  // namespace
}  // namespace ScreensTest
