// Drawing through the software renderer: where sprites land, what covers what, shapes, tints,
// rotation, text, particles, screenshots and the view mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "runtime/render/render_system.h"
#include "support/engine_fixture.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

using Engine::Color;
using Engine::Rgba;
using Engine::Sprite;
using Engine::SpriteShape;
using Engine::Vector3;

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

// Sizes are in world units. The default of 2 comes out as 20 pixels in the fixture's view.
Sprite Shape(SpriteShape shape, Color color, float w = 2, float h = 2) {
    Sprite s;
    s.name = "test";
    s.shape = shape;
    s.color = color;
    s.size = {w, h};
    return s;
}

::testing::AssertionResult Near(Rgba actual, Rgba expected, int tolerance = 2) {
    // The bytes are widened to int so that the difference can be negative. Alpha is left out of
    // the comparison, so a match speaks for the three colour channels alone.
    const auto off = [&](std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) > tolerance; };
    if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b))
        return ::testing::AssertionFailure()
               << "got (" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b) << ") want ("
               << int(expected.r) << "," << int(expected.g) << "," << int(expected.b) << ")";
    return ::testing::AssertionSuccess();
}

// A 200 × 100 frame looking at the origin with 10 pixels per world unit (view 20 × 10 units).
class RenderTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        // The list runs from back to front. It is set for the whole engine, so TearDown puts the
        // plain "Default" list back for later tests.
        Engine::SortingLayers::Set({"Background", "Default", "Foreground"});
        camera_ = Engine::CreateObject("Main Camera")->AddComponent<Engine::Camera>();
        // This is half the height of the view: 5 gives 10 units over 100 pixels, hence 10 pixels
        // per unit.
        camera_->orthographicSize = 5;
        camera_->background = {0, 0, 0, 1};
        render_ = Engine::RenderSystem::CreateOffscreen(runtime(), 200, 100);
        // A failed ASSERT in SetUp stops the test body from running, so the tests can use render_
        // without checking it.
        ASSERT_TRUE(render_);
    }
    void TearDown() override {
        // The renderer was built on the runtime and is released before the engine fixture is torn
        // down.
        render_.reset();
        Engine::SortingLayers::Set({"Default"});
    }

    Engine::SpriteRenderer* Add(Sprite sprite, Vector3 at, int order = 0, const char* layer = "Default") {
        // The name is read here, before the sprite is moved into the component two lines down.
        Engine::GameObject* o = Engine::CreateObject(sprite.name);
        o->SetPosition(at);
        auto* r = o->AddComponent<Engine::SpriteRenderer>(std::move(sprite));
        r->sortingOrder = order;
        r->sortingLayerName = layer;
        return r;
    }
    Rgba At(int x, int y) const { return render_->ReadPixel(x, y); }
    // A single step both advances the engine and draws, so pixels can be read straight after it.
    void Frame() { runtime().Step(); }

    Engine::Camera* camera_ = nullptr;
    std::unique_ptr<Engine::RenderSystem> render_;
};

TEST_F(RenderTest, SpritesLandWhereTheCameraSeesThem) {
    Add(Shape(SpriteShape::Rect, {1, 0, 0, 1}), {-5, 0, 0});  // pixels 40..60 × 40..60
    Add(Shape(SpriteShape::Rect, {0, 1, 0, 1}), {5, 2, 0});   // pixels 140..160 × 20..40
    Frame();
    struct Probe {
        int x, y;
        Rgba expected;
    };
    // World (x, y) lands on pixel (100 + 10x, 50 - 10y), so the second sprite, at (5, 2), is
    // centred on (150, 30). The probes near the first sprite sit one or two pixels inside its
    // edges and three or more outside.
    const Probe probes[] = {
        {50, 50, kRed},    {41, 41, kRed},    {58, 58, kRed},    {37, 50, kBlack}, {63, 50, kBlack},
        {150, 30, kGreen}, {150, 50, kBlack}, {100, 50, kBlack}, {0, 0, kBlack},   {199, 99, kBlack},
    };
    for (const Probe& p : probes) EXPECT_TRUE(Near(At(p.x, p.y), p.expected)) << p.x << "," << p.y;
    EXPECT_EQ(render_->FrameStats().sprites, 2);
}

TEST_F(RenderTest, LayersThenOrdersThenCreationDecideWhatCovers) {
    // Each pair overlaps at its probe; the second should cover the first.
    struct Case {
        const char* name;
        int orderA;
        const char* layerA;
        int orderB;
        const char* layerB;
        bool bOnTop;
    };
    // The cases set creation order against the sorting fields: b is always created second, so the
    // first row can pass only if the order number outranks creation.
    const Case cases[] = {
        {"higher order covers", 2, "Default", 1, "Default", false},
        {"later layer covers higher order", 10, "Default", -5, "Foreground", true},
        {"earlier layer stays behind", 0, "Background", -100, "Default", true},
        {"same order: later created covers", 3, "Default", 3, "Default", true},
        {"unknown layer sorts as Default", 0, "Nowhere", 1, "Default", true},
    };
    // a covers pixels 90 to 110 and b 100 to 120, so x = 105 lies in both, while 92 and 118 each
    // belong to one of them and prove that both were drawn.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::SpriteRenderer* a =
            Add(Shape(SpriteShape::Rect, {1, 0, 0, 1}), {0, 0, 0}, c.orderA, c.layerA);
        Engine::SpriteRenderer* b =
            Add(Shape(SpriteShape::Rect, {0, 0, 1, 1}), {1, 0, 0}, c.orderB, c.layerB);
        Frame();
        EXPECT_TRUE(Near(At(105, 50), c.bOnTop ? kBlue : kRed));
        EXPECT_TRUE(Near(At(92, 50), kRed));    // only a
        EXPECT_TRUE(Near(At(118, 50), kBlue));  // only b
        Engine::Destroy(&a->gameObject());
        Engine::Destroy(&b->gameObject());
        // Destroyed objects leave at the end of a frame, so this extra step clears the pair away
        // before the next case adds its own.
        Frame();
    }
}

TEST_F(RenderTest, InactiveDisabledAndEmptyRenderersAreNotDrawn) {
    Engine::SpriteRenderer* inactive = Add(Shape(SpriteShape::Rect, {1, 0, 0, 1}), {-5, 0, 0});
    Engine::SpriteRenderer* disabled = Add(Shape(SpriteShape::Rect, {0, 1, 0, 1}), {0, 0, 0});
    // The third way of being absent: the renderer is active and enabled but its sprite has no
    // shape.
    Add(Shape(SpriteShape::None, {1, 1, 1, 1}), {5, 0, 0});
    Engine::GameObject* parent = Engine::CreateObject("parent");
    // Nothing is switched off on this object itself. It vanishes because its parent is inactive,
    // and comes back along with the parent.
    inactive->gameObject().SetParent(parent);
    parent->SetActive(false);
    disabled->SetEnabled(false);
    Frame();
    for (int x : {50, 100, 150}) EXPECT_TRUE(Near(At(x, 50), kBlack)) << x;
    // The same two renderers must reappear without being added again.
    parent->SetActive(true);
    disabled->SetEnabled(true);
    Frame();
    EXPECT_TRUE(Near(At(50, 50), kRed));
    EXPECT_TRUE(Near(At(100, 50), kGreen));
}

TEST_F(RenderTest, DestroyedRenderersGoAndRenderersAddedLaterCome) {
    Engine::SpriteRenderer* gone = Add(Shape(SpriteShape::Rect, {1, 0, 0, 1}), {-5, 0, 0});
    Frame();
    EXPECT_TRUE(Near(At(50, 50), kRed));
    Engine::Destroy(&gone->gameObject());
    Frame();  // destroyed at the end of this frame, drawn in it
    Frame();
    EXPECT_TRUE(Near(At(50, 50), kBlack));
    EXPECT_EQ(render_->FrameStats().sprites, 0);
    // A renderer added to an object that was already there, and a new object's.
    Engine::GameObject* plain = Engine::CreateObject("plain");
    plain->SetPosition({5, 0, 0});
    // The sprite goes on an object created beforehand, so the renderer has to notice new
    // components and not just new objects.
    plain->AddComponent<Engine::SpriteRenderer>(Shape(SpriteShape::Rect, {0, 1, 0, 1}));
    Add(Shape(SpriteShape::Rect, {0, 0, 1, 1}), {-5, 0, 0});
    Frame();
    EXPECT_TRUE(Near(At(150, 50), kGreen));
    EXPECT_TRUE(Near(At(50, 50), kBlue));
    EXPECT_EQ(render_->FrameStats().sprites, 2);
}

TEST_F(RenderTest, ShapesFillTheirOutlines) {
    // Offsets are relative to pixel (100, 50), and each shape reaches 20 pixels either way. The
    // probes sit close to edges and cut corners: the ring is empty at 14 pixels below the centre
    // and filled at 18, so its band starts between the two.
    struct Probe {
        float dx, dy;  // pixels from the centre, y down
        bool filled;
    };
    struct Case {
        SpriteShape shape;
        std::vector<Probe> probes;
    };
    // All 4 × 4 units (40 × 40 pixels) at the origin, pixel (100, 50).
    const Case cases[] = {
        {SpriteShape::Rect, {{0, 0, true}, {-18, -18, true}, {18, 18, true}, {-22, 0, false}}},
        {SpriteShape::Ellipse, {{0, 0, true}, {0, -18, true}, {17, 17, false}, {-17, -17, false}}},
        {SpriteShape::RoundedRect, {{0, 0, true}, {-18, 0, true}, {-19, -19, false}, {18, 18, false}}},
        {SpriteShape::Triangle, {{0, 10, true}, {0, -17, true}, {-17, -17, false}, {-17, 17, true}}},
        {SpriteShape::RightTriangle, {{17, -17, true}, {-17, 17, true}, {-17, -17, false}}},
        {SpriteShape::Diamond, {{0, 0, true}, {0, -17, true}, {17, 17, false}, {-17, -17, false}}},
        {SpriteShape::Ring, {{0, 0, false}, {-18, 0, true}, {0, 18, true}, {0, 14, false}}},
        {SpriteShape::Coin, {{0, 0, true}, {0, -19, true}, {18, 18, false}}},
        {SpriteShape::Cloud, {{0, 0, true}, {0, 15, true}, {-19, -19, false}}},
        // Cabin and windscreen filled; nothing above the nose or under it, before the front wheel.
        {SpriteShape::Rickshaw, {{-10, 10, true}, {12, -9, true}, {19, -19, false}, {19, 18, false}}},
        {SpriteShape::Wheel, {{0, 0, true}, {0, -19, true}, {17, 17, false}}},
    };
    for (const Case& c : cases) {
        // Failures are labelled with the numeric value of the shape, as the enum has no printable
        // name here.
        SCOPED_TRACE(static_cast<int>(c.shape));
        Engine::SpriteRenderer* r = Add(Shape(c.shape, {1, 1, 1, 1}, 4, 4), {0, 0, 0});
        Frame();
        for (const Probe& p : c.probes) {
            const Rgba got = At(100 + static_cast<int>(p.dx), 50 + static_cast<int>(p.dy));
            // A filled pixel merely has to differ from exact black, so details drawn in other
            // shades pass too. An empty one must be black within the tolerance.
            if (p.filled)
                EXPECT_NE(got, kBlack) << p.dx << "," << p.dy;
            else
                EXPECT_TRUE(Near(got, kBlack)) << p.dx << "," << p.dy;
        }
        // Every shape is drawn at the origin, so the last one has to be gone before the next is
        // probed.
        Engine::Destroy(&r->gameObject());
        Frame();
    }
}

TEST_F(RenderTest, OutlinesAreDrawnInsideTheEdge) {
    // The square covers pixels 80 to 120. With the outline growing inwards by 3, x = 81 is
    // outline, 85 is fill and 78 is still background. An outline centred on the edge would be too
    // thin on the inside and would spill outwards.
    Sprite s = Shape(SpriteShape::Rect, {0, 0, 1, 1}, 4, 4);
    s.outline = {1, 1, 1, 1};
    s.outlineWidth = 0.3f;  // 3 pixels
    Add(s, {0, 0, 0});
    Frame();
    EXPECT_TRUE(Near(At(100, 50), kBlue));
    EXPECT_TRUE(Near(At(81, 50), kWhite));
    EXPECT_TRUE(Near(At(100, 31), kWhite));
    EXPECT_TRUE(Near(At(85, 50), kBlue));
    EXPECT_TRUE(Near(At(78, 50), kBlack));
}

TEST_F(RenderTest, TintAlphaBlendsAndZeroAlphaHides) {
    Add(Shape(SpriteShape::Rect, {1, 1, 1, 1}), {-5, 0, 0});
    // Order 1 places the half-transparent red above the white square at the same spot.
    Engine::SpriteRenderer* half = Add(Shape(SpriteShape::Rect, {1, 0, 0, 1}), {-5, 0, 0}, 1);
    Engine::SpriteRenderer* hidden = Add(Shape(SpriteShape::Rect, {0, 1, 0, 1}), {5, 0, 0});
    half->color = {1, 1, 1, 0.5f};
    hidden->color.a = 0;
    Frame();
    // Red is 255 in both layers and stays there, while green and blue are half of the white below,
    // 127.5. The wider tolerance allows for rounding.
    EXPECT_TRUE(Near(At(50, 50), {255, 128, 128, 255}, 3));  // red at half over white
    EXPECT_TRUE(Near(At(150, 50), kBlack));
    hidden->color = {0, 0, 1, 1};  // the tint multiplies: green × blue = black
    Frame();
    EXPECT_TRUE(Near(At(150, 50), kBlack));
    // A grey tint halves the sprite's own green, from 255 to about 128, and leaves the channels at
    // zero alone.
    hidden->color = {0.5f, 0.5f, 0.5f, 1};
    Frame();
    EXPECT_TRUE(Near(At(150, 50), {0, 128, 0, 255}, 3));
}

TEST_F(RenderTest, RotationScaleAndFlipShapeTheSprite) {
    // The bar is 40 by 4 pixels: x 80 to 120 and y 48 to 52. Turned by 90 degrees it spans y 30 to
    // 70 instead, so the probes at 35 and 65 hit both ends.
    Engine::SpriteRenderer* bar = Add(Shape(SpriteShape::Rect, {1, 1, 1, 1}, 4, 0.4f), {0, 0, 0});
    Frame();
    EXPECT_TRUE(Near(At(115, 50), kWhite));
    EXPECT_TRUE(Near(At(100, 35), kBlack));
    bar->gameObject().SetRotationZ(90);
    Frame();
    EXPECT_TRUE(Near(At(115, 50), kBlack));
    EXPECT_TRUE(Near(At(100, 35), kWhite));
    EXPECT_TRUE(Near(At(100, 65), kWhite));
    bar->gameObject().SetRotationZ(0);
    // Scaling x by a half narrows the bar to pixels 90 to 110, between the probes at 108 and 112.
    bar->gameObject().SetLocalScale({0.5f, 1, 1});  // 2 units wide now
    Frame();
    EXPECT_TRUE(Near(At(108, 50), kWhite));
    EXPECT_TRUE(Near(At(112, 50), kBlack));
    // No step follows, so the bar is still drawn in the next frame. It stays clear of the probes
    // below, which lie at y = 45 and outside x 90 to 110.
    Engine::Destroy(&bar->gameObject());

    // The right angle sits at the bottom right; flipped, at the bottom left.
    Engine::SpriteRenderer* ramp = Add(Shape(SpriteShape::RightTriangle, {1, 1, 1, 1}, 4, 4), {0, 0, 0});
    Frame();
    // The slope runs from the bottom left (80, 70) to the top right (120, 30). At x = 117 it
    // passes y = 33, so 45 is below it and filled. At x = 83 it passes y = 67, so 45 is above it
    // and empty. Flipping swaps the two.
    EXPECT_TRUE(Near(At(117, 45), kWhite));
    EXPECT_TRUE(Near(At(83, 45), kBlack));
    ramp->flipX = true;
    Frame();
    EXPECT_TRUE(Near(At(117, 45), kBlack));
    EXPECT_TRUE(Near(At(83, 45), kWhite));
}

TEST_F(RenderTest, TheCameraPositionIsTheViewCentre) {
    Add(Shape(SpriteShape::Rect, {1, 0, 0, 1}), {3, -1, 0});
    // With the camera on the square's centre, the square moves to the middle of the frame.
    camera_->gameObject().SetPosition({3, -1, -10});
    Frame();
    EXPECT_TRUE(Near(At(100, 50), kRed));
    EXPECT_TRUE(Near(At(50, 50), kBlack));
    // Half the size doubles the scale: 5 units over 100 pixels is 20 pixels per unit, and the
    // square now covers 80 to 120.
    camera_->orthographicSize = 2.5f;  // zoomed in: the 2-unit square now spans 40 pixels
    Frame();
    EXPECT_TRUE(Near(At(81, 50), kRed));
    EXPECT_TRUE(Near(At(77, 50), kBlack));
    EXPECT_FLOAT_EQ(render_->PixelsPerUnit(), 20);
}

TEST_F(RenderTest, WorldAndScreenMapOntoEachOther) {
    struct Case {
        Vector3 world;
        float x, y;
    };
    // The last case has z = 7 and still maps to (125, 40), so depth plays no part, and the way
    // back is checked for x and y alone. The corner (200, 100) is the far edge of the frame, one
    // past its last pixel.
    const Case cases[] = {
        {{0, 0, 0}, 100, 50}, {{-10, 5, 0}, 0, 0}, {{10, -5, 0}, 200, 100}, {{2.5f, 1, 7}, 125, 40}};
    for (const Case& c : cases) {
        const Engine::Vector2 s = render_->WorldToScreen(c.world);
        EXPECT_FLOAT_EQ(s.x, c.x);
        EXPECT_FLOAT_EQ(s.y, c.y);
        const Vector3 back = render_->ScreenToWorld(s);
        EXPECT_NEAR(back.x, c.world.x, 1e-4f);
        EXPECT_NEAR(back.y, c.world.y, 1e-4f);
    }
    // The camera takes the frame's aspect, and game code reaches the same mapping.
    Frame();
    // The aspect is 200 / 100. It is checked after a frame has run, since that is when the camera
    // has taken it over.
    EXPECT_FLOAT_EQ(camera_->aspect, 2.0f);
    EXPECT_EQ(Engine::Screen::WorldToScreen({2.5f, 1, 0}), render_->WorldToScreen({2.5f, 1, 0}));
    EXPECT_EQ(Engine::Screen::Width(), 200);
    EXPECT_EQ(Engine::Screen::Height(), 100);
}

// No render system is created here, so Screen has to work its sizes and mapping out from the
// camera alone.
class ScreenWithoutRendererTest : public TestSupport::EngineTest {};

TEST_F(ScreenWithoutRendererTest, MapsThroughTheCameraOntoA720PixelFrame) {
    auto* cam = Engine::CreateObject("Main Camera")->AddComponent<Engine::Camera>();
    // The width follows from the fixed height of 720 and this aspect: 720 × 2 = 1440.
    cam->aspect = 2;
    cam->orthographicSize = 4;  // 90 pixels per unit
    cam->gameObject().SetPosition({1, 1, -10});
    EXPECT_EQ(Engine::Screen::Width(), 1440);
    EXPECT_EQ(Engine::Screen::Height(), 720);
    // The point is one unit right of the camera and one below it: 720 + 90 = 810 across and 360 +
    // 90 = 450 down.
    const Engine::Vector2 p = Engine::Screen::WorldToScreen({2, 0, 0});
    EXPECT_FLOAT_EQ(p.x, 810);
    EXPECT_FLOAT_EQ(p.y, 450);
    const Vector3 back = Engine::Screen::ScreenToWorld(p);
    EXPECT_FLOAT_EQ(back.x, 2);
    EXPECT_FLOAT_EQ(back.y, 0);
}

TEST_F(RenderTest, TextDrawsGlyphPixelsAndIsRasterisedOncePerString) {
    Engine::GameObject* o = Engine::CreateObject("label");
    auto* text = o->AddComponent<Engine::TextMesh>();
    text->text = "HELLO\nWORLD";
    text->characterSize = 2;  // 20-pixel lines
    text->color = {1, 1, 0, 1};
    text->sortingOrder = 5;
    Frame();
    int lit = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // Two lines of 20 pixels about the centre take up roughly y 30 to 70, so the box
            // leaves some slack on every side without letting a misplaced block through.
            const bool inBlock = x > 40 && x < 160 && y > 20 && y < 80;
            // The tolerance of 10 ignores very faint pixels at the edges of glyphs.
            const bool set = !Near(At(x, y), kBlack, 10);
            if (set && inBlock) ++lit;
            if (set && !inBlock) ++outside;
        }
    EXPECT_GT(lit, 200);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(render_->FrameStats().texts, 1);
    // This counter runs on from frame to frame: it still reads the same after twelve more frames
    // and rises by one when the string changes. A count per frame would have dropped back to zero.
    const auto rendered = render_->FrameStats().textRenders;
    EXPECT_EQ(rendered, 1);
    runtime().StepFrames(10);
    text->color = {1, 0, 0, 1};  // colour is applied at draw time, not rasterised
    runtime().StepFrames(2);
    EXPECT_EQ(render_->FrameStats().textRenders, rendered);
    text->text = "BYE";
    Frame();
    EXPECT_EQ(render_->FrameStats().textRenders, rendered + 1);
}

TEST_F(RenderTest, TextAnchorPlacesTheBlock) {
    Engine::GameObject* o = Engine::CreateObject("label");
    auto* text = o->AddComponent<Engine::TextMesh>();
    text->text = "MMMM";
    text->characterSize = 2;
    text->anchor = Engine::TextAnchor::UpperLeft;  // the block hangs right and down from the centre
    Frame();
    // Counts the pixels that are not black within a box whose upper bounds are excluded. Negating
    // Near gives a result that converts to 0 or 1.
    const auto litIn = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += !Near(At(x, y), kBlack, 10);
        return n;
    };
    EXPECT_GT(litIn(100, 200, 50, 100), 50);
    // Column 99 and row 49 are left out of both empty areas, so a glyph edge that touches the
    // anchor lines does not fail the test.
    EXPECT_EQ(litIn(0, 99, 0, 100), 0);
    EXPECT_EQ(litIn(0, 200, 0, 49), 0);
}

TEST_F(RenderTest, ParticlesAreDrawnInTheirColourAndOrder) {
    Add(Shape(SpriteShape::Rect, {0, 0, 1, 1}, 4, 4), {0, 0, 0}, 5);
    Engine::GameObject* o = Engine::CreateObject("sparks");
    auto* ps = o->AddComponent<Engine::ParticleSystem>();
    // With no steady emission, no speed and one constant size and colour, the burst of five stays
    // stacked at the origin as a block of 10 by 10 pixels. The lifetime outlasts both frames, so
    // the result does not depend on timing.
    ps->settings.emissionRate = 0;
    ps->settings.burstCount = 5;
    ps->settings.startSpeed = 0;
    ps->settings.startSize = ps->settings.endSize = 1;
    ps->settings.startColor = ps->settings.endColor = {1, 0, 0, 1};
    ps->settings.lifetime = 10;
    ps->sortingOrder = 6;
    // Stopping and clearing removes whatever the system may have emitted under its default
    // settings, and Play starts it afresh so that the burst follows the new ones.
    ps->Stop();
    ps->Clear();
    ps->Play();
    Frame();
    EXPECT_TRUE(Near(At(100, 50), kRed));
    // Ten pixels from the centre lies outside the particles but inside the blue square, which
    // covers 80 to 120.
    EXPECT_TRUE(Near(At(110, 50), kBlue));
    EXPECT_GT(render_->FrameStats().particles, 0);
    ps->sortingOrder = 4;  // now behind the square
    Frame();
    EXPECT_TRUE(Near(At(100, 50), kBlue));
}

TEST_F(RenderTest, ScreenshotIsAPngOfTheFrame) {
    Add(Shape(SpriteShape::Rect, {1, 0, 0, 1}), {-5, 0, 0});
    camera_->background = {0, 0, 1, 1};
    Frame();
    const std::filesystem::path file = data_.Path() / "frame.png";
    ASSERT_TRUE(render_->SaveScreenshot(file));
    std::ifstream in(file, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // The length is passed so that exactly the eight signature bytes of a PNG are compared.
    EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for four channels whatever the file holds, so the offset below can count on
    // four bytes per pixel.
    unsigned char* pixels = stbi_load(file.string().c_str(), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    // One point lies in the sprite and two on the background. PNG loses nothing, so the colours
    // must match the frame exactly, alpha included.
    for (auto [x, y] : {std::pair{50, 50}, std::pair{0, 0}, std::pair{150, 80}}) {
        const unsigned char* p = pixels + (y * w + x) * 4;
        EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), At(x, y)) << x << "," << y;
    }
    stbi_image_free(pixels);
    // A folder that does not exist makes the call return false.
    EXPECT_FALSE(render_->SaveScreenshot(data_.Path() / "missing-folder" / "frame.png"));
}

TEST_F(RenderTest, OverlaysPaintAfterTheWorldInTheirOrder) {
    // The sprite spans 20 by 10 units, which is the whole view, and its high sorting order still
    // leaves it beneath the overlays.
    Add(Shape(SpriteShape::Rect, {1, 0, 0, 1}, 20, 10), {0, 0, 0}, 1000);
    // The overlay with the higher number is registered first, so the result shows that the number
    // decides and not the order of registration. The returned id is needed to remove it later.
    const int later = render_->AddOverlay(2, [](Engine::RenderSystem& r) {
        r.FillRect({0, 0}, {20, 20}, {0, 1, 0, 1});
    });
    render_->AddOverlay(1, [](Engine::RenderSystem& r) {
        // Overlay coordinates are pixels from the top left, given as corner and size: blue covers
        // x 10 to 30 and green 0 to 20. At 15 both are present and green lies on top, while at 25
        // there is just blue.
        r.FillRect({10, 0}, {20, 20}, {0, 0, 1, 1});
        // DrawSprite takes the centre and the size, unlike FillRect, so the white ellipse sits
        // around (150, 50).
        r.DrawSprite(Shape(SpriteShape::Ellipse, {1, 1, 1, 1}), {150, 50}, {20, 20}, {1, 1, 1, 1});
    });
    Frame();
    EXPECT_TRUE(Near(At(15, 5), kGreen));
    EXPECT_TRUE(Near(At(25, 5), kBlue));
    EXPECT_TRUE(Near(At(150, 50), kWhite));
    EXPECT_TRUE(Near(At(100, 80), kRed));
    render_->RemoveOverlay(later);
    Frame();
    // With green gone, the blue overlay shows where the two had overlapped, so removing one leaves
    // the other in place.
    EXPECT_TRUE(Near(At(15, 5), kBlue));
}

TEST_F(RenderTest, DrawEveryNthFrameOnly) {
    Engine::SpriteRenderer* r = Add(Shape(SpriteShape::Rect, {1, 0, 0, 1}), {0, 0, 0});
    // The interval is far longer than the test, so the step below advances the engine without
    // drawing.
    render_->drawEvery = 1000000;
    r->sprite.color = {0, 1, 0, 1};
    Frame();
    EXPECT_TRUE(Near(At(100, 50), kBlack));  // nothing drawn yet
    // A direct call draws at once, whatever the interval, and uses the colour the sprite has by
    // now, green rather than its original red.
    render_->DrawFrame();
    EXPECT_TRUE(Near(At(100, 50), kGreen));
}

}  // namespace
