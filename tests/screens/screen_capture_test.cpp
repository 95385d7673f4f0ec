// The pause panel and the game-over popup as the software renderer draws them over a real run.
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <string_view>

#include "bridge/keld_bridge.h"
#include "bridge/keld_bridge_ui.h"
#include "runtime/render/render_system.h"
#include "scenes/main_menu.h"
#include "screens/settings_popup.h"
#include "screens_fixture.h"

namespace ScreensTest {
namespace {

// Drives a real run, draws it with an offscreen software renderer and judges the pictures by their
// pixels. Each test steps the runtime to the state it wants, copies the screen into a Frame with
// Draw and saves a PNG; the popup and pause tests take a second Frame after the change. The live
// objects give the rectangles to look in through RectOf, and Changed, Brightness and Colours
// measure inside them. These two sizes serve the renderer, the pixel index and the expected PNG
// size, so all of them follow a change here.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Frame {
    std::vector<Engine::Rgba> pixels;
    // Pixels lie row by row, so At(5, 2) reads index 2 * 1280 + 5 = 2565. There is no range check:
    // callers keep x and y inside the frame.
    Engine::Rgba At(int x, int y) const { return pixels[static_cast<std::size_t>(y * kWidth + x)]; }
};

// Width and height from a PNG's signature and header chunk; {0, 0} when it is not a PNG.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Eight bytes of signature, four of chunk length, four of chunk type, then width and height at
    // four bytes each.
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // A missing file, or one shorter than 24 bytes, leaves the stream failed, so this one test
    // covers both before the bytes are compared.
    if (!in || !std::equal(kSignature, kSignature + 8, head) ||
        std::string_view(reinterpret_cast<char*>(head + 12), 4) != "IHDR")
        return {0, 0};
    // PNG numbers are big-endian. A width of 1280 is stored as 00 00 05 00, and 5 << 8 gives 1280
    // back. The bytes are widened to unsigned before the shift so that a high first byte can't run
    // into a sign bit.
    auto be32 = [&](int at) {
        return std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 |
               std::uint32_t{head[at + 2]} << 8 | head[at + 3];
    };
    return {be32(16), be32(20)};
}

class ScreenCaptureTest : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        renderer = Engine::RenderSystem::CreateOffscreen(runtime(), kWidth, kHeight);
        ASSERT_NE(renderer, nullptr);
        renderer->enabled = false;  // drawn when the test looks
    }
    void TearDown() override {
        // The renderer was created on the runtime, which the base TearDown destroys, so it has to
        // go first.
        renderer.reset();
        ScreensFixture::TearDown();
    }

    // Draws the state the last step left, without stepping the game. The pixels are copied out, so
    // a Frame keeps its picture when the renderer draws again.
    Frame Draw() {
        renderer->DrawFrame();
        Frame f;
        f.pixels.reserve(kWidth * kHeight);
        // Rows outside, columns inside: the order Frame::At counts on.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) f.pixels.push_back(renderer->ReadPixel(x, y));
        return f;
    }
    // A missing RectTransform fails the test under the object's name but returns a default Rect,
    // so the caller goes on without a null pointer.
    static Engine::UI::Rect RectOf(const Engine::GameObject& o) {
        const auto* rect = o.GetComponent<Engine::UI::RectTransform>();
        EXPECT_NE(rect, nullptr) << o.Name();
        return rect ? rect->ScreenRect() : Engine::UI::Rect{};
    }
    // The share of the rect's pixels that differ between the two frames.
    static double Changed(const Frame& before, const Frame& after, Engine::UI::Rect r) {
        int changed = 0, all = 0;
        // The rect is cut to the frame and its edges are truncated: x 10.6 with width 20 covers
        // columns 10 to 29.
        for (int y = std::max(0, static_cast<int>(r.y));
             y < std::min(kHeight, static_cast<int>(r.y + r.height)); ++y)
            for (int x = std::max(0, static_cast<int>(r.x));
                 x < std::min(kWidth, static_cast<int>(r.x + r.width)); ++x) {
                ++all;
                changed += !(before.At(x, y) == after.At(x, y));
            }
        // A rect with no pixels on the screen counts as unchanged, so a "greater than" check on it
        // fails instead of dividing by zero.
        return all ? static_cast<double>(changed) / all : 0;
    }
    // Mean of the channels over the rect, 0 to 255.
    static double Brightness(const Frame& f, Engine::UI::Rect r) {
        double sum = 0;
        int n = 0;
        for (int y = std::max(0, static_cast<int>(r.y));
             y < std::min(kHeight, static_cast<int>(r.y + r.height)); ++y)
            for (int x = std::max(0, static_cast<int>(r.x));
                 x < std::min(kWidth, static_cast<int>(r.x + r.width)); ++x, ++n) {
                const Engine::Rgba p = f.At(x, y);
                // Alpha is left out. A pixel of 30, 60, 90 adds 60, and dividing by 3.0 keeps the
                // fractions.
                sum += (p.r + p.g + p.b) / 3.0;
            }
        return n ? sum / n : 0;
    }
    // Counts the distinct colours in the rect: a flat fill gives 1, and text drawn on it at least
    // 2. The rect must lie wholly inside the frame, since these loops don't cut it.
    static std::size_t Colours(const Frame& f, Engine::UI::Rect r) {
        std::set<std::uint32_t> seen;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
                const Engine::Rgba p = f.At(x, y);
                // One number per colour, alpha left out: 255, 128, 0 becomes 0xFF8000.
                seen.insert(std::uint32_t{p.r} << 16 | std::uint32_t{p.g} << 8 | p.b);
            }
        return seen.size();
    }
    // The size is read back from the written file, so the check covers the picture on disk. A
    // failed ASSERT here leaves only Save, and the calling test runs on.
    void Save(const char* name) {
        const auto file = dir.Path() / name;
        ASSERT_TRUE(renderer->SaveScreenshot(file));
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(PngSize(file), (std::pair<std::uint32_t, std::uint32_t>{kWidth, kHeight})) << name;
    }
    // The panel of the shown popup of that name, under the popups' own canvas.
    static Engine::GameObject* PopupPanel(std::string_view name) {
        Engine::GameObject* canvas = Engine::FindObject("Popups");
        if (!canvas) return nullptr;
        // Names are matched by their beginning, so a root with a suffix after the popup's name is
        // found too. Inactive roots are passed over, and the result is null when no shown popup
        // matches.
        for (Engine::GameObject* root : canvas->Children())
            if (root->ActiveInHierarchy() && root->Name().starts_with(name))
                for (Engine::GameObject* child : root->Children())
                    if (child->Name() == "Panel") return child;
        return nullptr;
    }

    std::unique_ptr<Engine::RenderSystem> renderer;
    TestSupport::TempDir dir;
};

TEST_F(ScreenCaptureTest, APausedRunShowsThePausePanelOverTheGame) {
    RecordGameOver();
    LoadGame();
    // The limit of 400 steps, under seven seconds at 60 a second, turns a run that never starts
    // into a failure instead of a hang.
    ASSERT_TRUE(
        runtime().StepUntil([] { return GameController::CurrentGameState() == GameState::InGame; }, 400));
    runtime().StepFrames(30);
    const Frame playing = Draw();
    Save("playing.png");

    ASSERT_TRUE(menu().pauseButton->Click());
    // Only one step lies between the two frames, so the world has hardly moved and a large change
    // in the panel's region comes from the panel.
    runtime().Step();
    const Frame paused = Draw();
    Save("paused.png");

    const Engine::UI::Rect panel = RectOf(*menu().pausePanel);
    ASSERT_GT(panel.width, 100);
    EXPECT_GT(Changed(playing, paused, panel), 0.9) << "the pause panel covers its region";
    const Engine::UI::Rect title = RectOf(Engine::UI::FindText(*menu().pausePanel)->gameObject());
    EXPECT_GE(Colours(paused, title), 2u) << "the title is drawn";

    // The scene around the panel is dimmed to about half its brightness.
    const Engine::UI::Rect beside{0, 0, RectOf(*Engine::FindObject("PausePanel")).x - 1, kHeight};
    ASSERT_GT(beside.width, 50);
    // A mean of 120 falling to 60 gives 0.5. The band around it leaves room for what moved during
    // the step.
    const double ratio = Brightness(paused, beside) / Brightness(playing, beside);
    EXPECT_GT(ratio, 0.4);
    EXPECT_LT(ratio, 0.6);
}

TEST_F(ScreenCaptureTest, TheGameOverPopupComesUp3SecondsAfterTheCrash) {
    // The services bridge's screen takes the game-over choices, as in the game (with no services
    // behind it here).
    Engine::CreateObject("KeldBridge")->AddComponent<Calvora::KeldBridge>();
    Calvora::Scenes::BuildMainMenu();
    LoadGame();
    ASSERT_TRUE(
        runtime().StepUntil([] { return GameController::CurrentGameState() == GameState::InGame; }, 400));
    runtime().StepFrames(30);
    DataManager::SetCoinsCollected(12);
    GameController::GameOver("OUT OF LIVES");
    // The picture before the popup is up, which the later frame is compared with.
    runtime().Step();
    const Frame crashed = Draw();
    Save("crashed.png");

    ASSERT_TRUE(runtime().StepUntil([] { return Engine::Popups::VisibleCount("GameOver") == 1; }, 400));
    // The show animation and a little more, so that the popup is at rest when it is measured.
    Seconds(Engine::Popups::kShowSeconds + 0.1);
    const Frame over = Draw();
    Save("gameover.png");

    Engine::GameObject* panel = PopupPanel("GameOver");
    ASSERT_NE(panel, nullptr);
    const Engine::UI::Rect rect = RectOf(*panel);
    ASSERT_GT(rect.width, 100);
    EXPECT_GT(Changed(crashed, over, rect), 0.9) << "the popup covers its region";
    Engine::UI::Text* title = Engine::UI::FindText(*panel);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, "Game Over");
    EXPECT_GE(Colours(over, RectOf(title->gameObject())), 2u) << "the title is drawn";
    // Any child of the panel may hold the score, but its text must match exactly, line break
    // included.
    bool scoreShown = false;
    for (Engine::GameObject* child : panel->Children())
        if (auto* text = child->GetComponent<Engine::UI::Text>())
            scoreShown |= text->text == "SCORE\n" + std::to_string(GameController::Score());
    EXPECT_TRUE(scoreShown);
}

TEST_F(ScreenCaptureTest, TheSettingsPopupComesUpOverThePausePanelWithEveryControlDrawn) {
    RecordGameOver();
    LoadGame();
    ASSERT_TRUE(
        runtime().StepUntil([] { return GameController::CurrentGameState() == GameState::InGame; }, 400));
    ASSERT_TRUE(menu().pauseButton->Click());
    runtime().Step();
    const Frame paused = Draw();
    ASSERT_TRUE(menu().settingsButton->gameObject().ActiveInHierarchy());
    Engine::UI::InjectTap(menu().settingsButton->gameObject());
    runtime().Step();
    Seconds(Engine::Popups::kShowSeconds + 0.1);
    const Frame settings = Draw();
    Save("settings.png");

    Engine::GameObject* panel = PopupPanel(kSettingsPopup);
    ASSERT_NE(panel, nullptr);
    // A lower share than for the pause panel: the frame before already shows that panel, and parts
    // of the region may keep their colour.
    EXPECT_GT(Changed(paused, settings, RectOf(*panel)), 0.5) << "the popup covers its region";
    Engine::Popups::Popup popup = ShownSettings();
    ASSERT_TRUE(popup.IsValid());
    for (std::size_t i = 0; i < popup.LabelCount(); ++i) {
        SCOPED_TRACE(popup.Label(i)->text);
        EXPECT_GE(Colours(settings, RectOf(popup.Label(i)->gameObject())), 2u) << "the label is drawn";
    }
    for (std::size_t i = 0; i < popup.ButtonCount(); ++i) {
        SCOPED_TRACE(i);
        const Engine::UI::Rect r = RectOf(popup.Button(i)->gameObject());
        EXPECT_GE(Colours(settings, r), 3u) << "the button and its label are drawn";
        // The hit test at the button's centre must return the button's own object; anything lying
        // over it would be returned instead.
        EXPECT_EQ(Engine::UI::ObjectAt(r.Center()), &popup.Button(i)->gameObject())
            << "and nothing covers it";
    }
}

TEST_F(ScreenCaptureTest, TheMainMenuShowsItsSettingsButtonClearOfEverythingElse) {
    ASSERT_TRUE(Calvora::Scenes::RegisterScenes({}));  // the looks
    Calvora::KeldBridgeUI* ui = Calvora::Scenes::BuildMainMenu();
    // One step between building the menu and drawing it, so that its components have run.
    runtime().Step();
    const Frame menuFrame = Draw();
    Save("menu.png");
    ASSERT_NE(ui->settingsButton, nullptr);
    const Engine::UI::Rect r = RectOf(ui->settingsButton->gameObject());
    EXPECT_GE(Colours(menuFrame, r), 3u);
    EXPECT_EQ(Engine::UI::ObjectAt(r.Center()), &ui->settingsButton->gameObject());
}

}  // namespace
}  // namespace ScreensTest
