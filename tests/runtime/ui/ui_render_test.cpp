// The UI painted through the software renderer: over the world, in order, with group alpha, fills,
// state tints and text.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/render.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "runtime/render/render_system.h"
#include "ui_fixture.h"

namespace {

using Engine::Color;
using Engine::GameObject;
using Engine::Rgba;

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kWhite{1, 1, 1, 1};

// A 192x108 frame: one frame pixel per ten reference pixels.
class UIRenderTest : public UiTest::UITest {
protected:
    void SetUp() override {
        auto* camera = Engine::CreateObject("Main Camera")->AddComponent<Engine::Camera>();
        camera->background = {0, 0, 0, 1};
        // Making the renderer also sets the UI's view size, so 192x108 puts the canvas scale at
        // 0.1.
        render_ = Engine::RenderSystem::CreateOffscreen(runtime(), 192, 108);
        ASSERT_TRUE(render_);
    }
    // The renderer was made over runtime(), so it goes while the fixture that provides it still
    // stands.
    void TearDown() override { render_.reset(); }

    Rgba Pixel(int x, int y) const { return render_->ReadPixel(x, y); }
    // Pixels of a frame rectangle that are not the black background.
    int Lit(int x0, int y0, int x1, int y1) const {
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgba p = Pixel(x, y);
                // The channels add up to 765 at most; 30 lets nearly black pixels pass as
                // background.
                if (p.r + p.g + p.b > 30) ++lit;
            }
        return lit;
    }

    std::unique_ptr<Engine::RenderSystem> render_;
};

// Allows 3 per channel for blending: half of 255 may come out as 127 or 128. Alpha is not
// compared.
bool IsColour(Rgba p, int r, int g, int b) {
    return std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3;
}

TEST_F(UIRenderTest, TheViewSizeComesFromTheRenderer) {
    EXPECT_EQ(Engine::UI::ViewSize(), (Engine::Vector2{192, 108}));
    EXPECT_FLOAT_EQ(Engine::UI::CanvasScale(), 0.1f);
}

TEST_F(UIRenderTest, ImagesPaintTheirRectsInOrder) {
    // build changes the scene around the red image, then frame pixel (x, y) is read. The image is
    // 96x54 frame pixels, so a half fill ends at x = 48, and the probes at 30 and 70 lie on either
    // side of it.
    struct Case {
        const char* name;
        std::function<void(GameObject& canvas)> build;
        int x, y;
        Rgba want;
    };
    // Each case starts from a red image over the top-left quarter of the view.
    const Case cases[] = {
        {"inside the image", [](GameObject&) {}, 10, 10, {255, 0, 0, 255}},
        {"outside the image", [](GameObject&) {}, 150, 80, {0, 0, 0, 255}},
        {"a later sibling paints over",
         [](GameObject& c) { Engine::UI::CreateImage(&c, "Blue", At(0, 0, 300, 300), {}, kBlue); },
         10,
         10,
         {0, 0, 255, 255}},
        {"a canvas of lower order paints under",
         [](GameObject& c) {
             // Low is made after this canvas, so creation order would put blue on top; the orders
             // 3 and 1 must decide instead.
             c.GetComponent<Engine::UI::Canvas>()->sortingOrder = 3;
             Engine::UI::CreateImage(Engine::UI::CreateCanvas("Low", 1), "Blue", At(0, 0, 300, 300), {},
                                     kBlue);
         },
         10,
         10,
         {255, 0, 0, 255}},
        {"a group at alpha 0 hides it",
         [](GameObject& c) { c.AddComponent<Engine::UI::CanvasGroup>()->alpha = 0; },
         10,
         10,
         {0, 0, 0, 255}},
        {"a group at half alpha blends it",
         [](GameObject& c) { c.AddComponent<Engine::UI::CanvasGroup>()->alpha = 0.5f; },
         10,
         10,
         {128, 0, 0, 255}},
        {"a half fill leaves the right half",
         [](GameObject& c) { c.Find("Red")->GetComponent<Engine::UI::Image>()->fillAmount = 0.5f; },
         70,
         10,
         {0, 0, 0, 255}},
        {"a half fill keeps the left half",
         [](GameObject& c) { c.Find("Red")->GetComponent<Engine::UI::Image>()->fillAmount = 0.5f; },
         30,
         10,
         {255, 0, 0, 255}},
        {"an inactive image is not painted",
         [](GameObject& c) { c.Find("Red")->SetActive(false); },
         10,
         10,
         {0, 0, 0, 255}},
        {"a sprite from the library is drawn in the rect",
         [](GameObject& c) {
             Engine::Sprite s;
             s.name = "UiTestGreen";
             s.shape = Engine::SpriteShape::Rect;
             s.color = {0, 1, 0, 1};
             Engine::Sprites::Define(s);
             c.Find("Red")->GetComponent<Engine::UI::Image>()->sprite = "UiTestGreen";
             // White shows the sprite in its own green; the red the image was made with would tint
             // it.
             c.Find("Red")->GetComponent<Engine::UI::Image>()->color = kWhite;
         },
         10,
         10,
         {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
        Engine::UI::CreateImage(canvas, "Red", At(0, 0, 960, 540), {}, kRed);
        c.build(*canvas);
        Frame();
        const Rgba p = Pixel(c.x, c.y);
        EXPECT_TRUE(IsColour(p, c.want.r, c.want.g, c.want.b))
            << "got " << int(p.r) << "," << int(p.g) << "," << int(p.b);
        // The camera comes from SetUp, once for the whole table, so it stays; other roots go,
        // among them the Low canvas, which is not under canvas.
        for (GameObject* root : runtime().RootObjects())
            if (!root->GetComponent<Engine::Camera>()) Engine::Destroy(root);
        Frame();
    }
}

TEST_F(UIRenderTest, TheUIPaintsOverTheWorld) {
    Engine::Sprite ground;
    ground.name = "Ground";
    ground.shape = Engine::SpriteShape::Rect;
    ground.color = {0, 1, 0, 1};
    ground.size = {100, 100};
    // Even 1000 must not lift a world sprite above a canvas left at its default order.
    Engine::CreateObject("Ground")->AddComponent<Engine::SpriteRenderer>(ground)->sortingOrder = 1000;
    Engine::UI::CreateImage(Engine::UI::CreateCanvas("Canvas"), "Red", At(0, 0, 960, 540), {}, kRed);
    Frame();
    EXPECT_TRUE(IsColour(Pixel(10, 10), 255, 0, 0));
    // Outside the image the ground shows, which proves it was drawn and not merely absent at (10,
    // 10).
    EXPECT_TRUE(IsColour(Pixel(150, 80), 0, 255, 0));
}

TEST_F(UIRenderTest, ButtonsThatCannotBeUsedLookDimmed) {
    struct Case {
        const char* name;
        std::function<void(Engine::UI::Button&)> turnOff;
    };
    const Case cases[] = {
        {"its own flag", [](Engine::UI::Button& b) { b.interactable = false; }},
        {"a group above it",
         [](Engine::UI::Button& b) {
             b.gameObject().Parent()->AddComponent<Engine::UI::CanvasGroup>()->interactable = false;
         }},
        {"the second of two groups above it",
         [](Engine::UI::Button& b) {
             GameObject* canvas = b.gameObject().Parent();
             // Both groups sit on one object and the first stays usable, so a lookup that stops at
             // the first group it finds would miss the second.
             canvas->AddComponent<Engine::UI::CanvasGroup>();
             canvas->AddComponent<Engine::UI::CanvasGroup>()->interactable = false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
        Engine::UI::Button* button =
            Engine::UI::CreateButton(canvas, "Button", "", At(0, 0, 960, 540), {}, kWhite);
        Frame();
        const Rgba normal = Pixel(10, 10);
        c.turnOff(*button);
        Frame();
        const Rgba dimmed = Pixel(10, 10);
        EXPECT_TRUE(IsColour(normal, 255, 255, 255));
        // Dimmed lies between two bounds: below 150 it is clearly darker than 255, above 60 it is
        // still visible over black.
        EXPECT_LT(dimmed.r, 150);
        EXPECT_GT(dimmed.r, 60);
        Engine::Destroy(canvas);
        Frame();
    }
}

TEST_F(UIRenderTest, TextsPaintWhereTheyAreAligned) {
    GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
    // The text box fills the view, so alignment alone decides where the glyphs fall. Size 200 is
    // 20 frame pixels, small enough for two lines to stay inside a quarter.
    Engine::UI::Text* text = Engine::UI::CreateText(canvas, "Label", "SCORE\n2541", At(0, 0, 1920, 1080), 200,
                                                    kWhite, Engine::TextAnchor::UpperLeft);
    Frame();
    EXPECT_GT(Lit(0, 0, 96, 54), 20) << "upper left";
    // The opposite quarter must be empty, which a centred text would not leave.
    EXPECT_EQ(Lit(96, 54, 192, 108), 0);

    text->alignment = Engine::TextAnchor::LowerRight;
    Frame();
    EXPECT_EQ(Lit(0, 0, 96, 54), 0);
    EXPECT_GT(Lit(96, 54, 192, 108), 20) << "lower right";

    text->text = "";
    Frame();
    EXPECT_EQ(Lit(0, 0, 192, 108), 0);

    // An inline sprite is drawn in the line.
    Engine::Sprite coin;
    coin.name = "UiTestZinnet";
    coin.shape = Engine::SpriteShape::Rect;
    coin.color = {1, 0, 0, 1};
    Engine::Sprites::Define(coin);
    text->alignment = Engine::TextAnchor::MiddleCenter;
    // The tag stands for the sprite's picture within the line. The letters are white, so the pure
    // red pixels counted below can come from the sprite alone.
    text->text = "Buy <sprite name=\"UiTestZinnet\">100";
    Frame();
    int red = 0;
    for (int y = 0; y < 108; ++y)
        for (int x = 0; x < 192; ++x)
            if (IsColour(Pixel(x, y), 255, 0, 0)) ++red;
    // More than 100 pixels is a block over 10x10, so a stray coloured edge would not pass.
    EXPECT_GT(red, 100);
}

// Text fields drawn at half the reference size, big enough to tell glyphs apart.
class FieldRenderTest : public UiTest::UITest {
protected:
    void SetUp() override {
        auto* camera = Engine::CreateObject("Main Camera")->AddComponent<Engine::Camera>();
        camera->background = {0, 0, 0, 1};
        render_ = Engine::RenderSystem::CreateOffscreen(runtime(), 960, 540);
        ASSERT_TRUE(render_);
        canvas_ = Engine::UI::CreateCanvas("Canvas");
    }
    void TearDown() override { render_.reset(); }

    // A black field at reference (100, 100) with white text.
    Engine::UI::InputField* Field(const std::string& text, Engine::UI::InputField::ContentType type) {
        // 1200x100 at (100, 100) becomes 600x50 at (50, 50) in the frame, the area Shot reads;
        // moving or resizing the field means changing Shot and the row width in LitIn.
        auto* field = Engine::UI::CreateInputField(canvas_, "Field", "", At(100, 100, 1200, 100));
        // Black, so that lit pixels are text, dots or caret.
        field->gameObject().GetComponent<Engine::UI::Image>()->color = {0, 0, 0, 1};
        field->textColor = kWhite;
        field->text = text;
        field->contentType = type;
        return field;
    }
    // The field's pixels (frame 50..650 x 50..100).
    std::vector<Rgba> Shot() {
        // Shot advances the UI by one frame, which counts towards the caret's blinking.
        Frame();
        std::vector<Rgba> pixels;
        for (int y = 50; y < 100; ++y)
            for (int x = 50; x < 650; ++x) pixels.push_back(render_->ReadPixel(x, y));
        return pixels;
    }
    static int LitIn(const std::vector<Rgba>& shot, int x0, int x1) {
        int lit = 0;
        for (std::size_t i = 0; i < shot.size(); ++i) {
            // The shot is stored row by row, 600 pixels to a row, so the remainder is x from the
            // field's left edge.
            const int x = static_cast<int>(i % 600);
            if (x >= x0 && x < x1 && shot[i].r + shot[i].g + shot[i].b > 200) ++lit;
        }
        return lit;
    }

    std::unique_ptr<Engine::RenderSystem> render_;
    GameObject* canvas_ = nullptr;
};

TEST_F(FieldRenderTest, APasswordShowsOneDotPerCharacterAndNeverItsText) {
    using Type = Engine::UI::InputField::ContentType;
    // The last two bytes are one UTF-8 character: 9 bytes but 8 characters, so a mask made per
    // byte would draw one dot too many.
    auto* field = Field("hunter2\xc3\xa9", Type::Password);
    const std::vector<Rgba> masked = Shot();
    EXPECT_GT(LitIn(masked, 0, 600), 50) << "the dots are drawn";
    field->contentType = Type::Standard;
    const std::vector<Rgba> plain = Shot();
    EXPECT_NE(masked, plain);
    // Eight dot characters of three bytes each, shown as plain text. Equal pixels prove the
    // number, place and look of the masked dots.
    field->text =
        "\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2";
    EXPECT_EQ(Shot(), masked) << "eight characters, eight dots";
}

TEST_F(FieldRenderTest, TheCaretBlinksOnUnscaledTimeAndACompositionShowsAtIt) {
    auto* field = Field("", Engine::UI::InputField::ContentType::Standard);
    EXPECT_EQ(LitIn(Shot(), 0, 600), 0);
    field->ActivateInputField();
    const int caret = LitIn(Shot(), 0, 40);
    EXPECT_GT(caret, 5) << "a caret at the start of the empty field";
    Engine::Time::SetTimeScale(0);  // paused: the caret blinks all the same
    // At 60 frames a second this and the frame in Shot bring the time since activation to about
    // 0.6 s, past the half where the caret is lit; the 30 below bring it to about 1.1 s.
    Frame(35);
    EXPECT_EQ(LitIn(Shot(), 0, 40), 0) << "off in the second half of a second";
    Frame(30);
    EXPECT_GT(LitIn(Shot(), 0, 40), 5) << "and on again";
    Engine::Time::SetTimeScale(1);
    Engine::UI::SetComposition("\xe3\x81\x8b");  // an input method composing
    const std::vector<Rgba> composing = Shot();
    // Wider than the caret checks, to take in the composed glyph; over 20 more lit pixels than the
    // caret alone means the glyph is drawn.
    EXPECT_GT(LitIn(composing, 0, 60), caret + 20);
    EXPECT_EQ(field->text, "") << "not typed until committed";
    // Committing goes through the ordinary text input, which the field has taken up after the next
    // frame.
    Engine::UI::InjectText("\xe3\x81\x8b");
    Frame();
    EXPECT_EQ(field->text, "\xe3\x81\x8b");
    EXPECT_EQ(Engine::UI::TextInputRect(),
              field->gameObject().GetComponent<Engine::UI::RectTransform>()->ScreenRect());
}

}  // namespace
