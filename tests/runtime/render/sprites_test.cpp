// The sprite library read from data, colours, sorting layers and sprite bounds.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>

#include "platform/engine.h"
#include "platform/json_reader.h"
#include "platform/render.h"
#include "support/engine_fixture.h"

namespace {

using Engine::Color;
using Engine::SpriteShape;

// The sprite library is reached through static functions and so is shared by the whole process.
// Emptying it before and after each test keeps a name such as "Crow", which two tests define, from
// being found already loaded.
class SpriteLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Sprites::Clear(); }
    void TearDown() override { Engine::Sprites::Clear(); }
};

TEST(SpriteColorTest, ParsesHexColoursAndRejectsTheRest) {
    struct Case {
        const char* text;
        bool ok;
        Color expected;
    };
    // A colour is a hash followed by exactly six or eight hex digits, in upper or lower case.
    // Without the last pair alpha is 1; with it, 80 is 128 and gives 128 / 255, about 0.502. A
    // missing hash, four or ten digits, or a letter past f is refused.
    const Case cases[] = {
        {"#ff0000", true, {1, 0, 0, 1}},
        {"#00FF0080", true, {0, 1, 0, 128 / 255.0f}},
        {"#000000", true, {0, 0, 0, 1}},
        {"ff0000", false, {}},
        {"#ff00", false, {}},
        {"#gg0000", false, {}},
        {"#ff0000ff00", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Engine::Result<Color> out = Engine::Sprites::ParseColor(c.text);
        // This must be an ASSERT: the lines below read either the colour or the error, and reading
        // the one that is not held would be invalid.
        ASSERT_EQ(out.has_value(), c.ok);
        if (c.ok) {
            EXPECT_FLOAT_EQ(out->r, c.expected.r);
            EXPECT_FLOAT_EQ(out->g, c.expected.g);
            EXPECT_FLOAT_EQ(out->b, c.expected.b);
            EXPECT_FLOAT_EQ(out->a, c.expected.a);
        } else {
            EXPECT_FALSE(out.error().empty());
        }
    }
}

TEST_F(SpriteLibraryTest, LoadsTheSpritesSectionAndSkipsBadEntries) {
    // The capture has to exist before the load, since the warnings checked at the end are written
    // while the entries are being read.
    Engine::LogCapture log;
    // Of the nine entries under "sprites", Coin, Road, Sun and Plain are usable and the other five
    // each break one rule. The count returned is of sprites defined, so it is 4, and one bad entry
    // does not stop those after it. The "other" section adds nothing to the count.
    const int n = Engine::Sprites::LoadJson(R"({
        "other": {"ignored": true},
        "sprites": {
            "Coin": {"shape": "coin", "color": "#ffd700", "size": [0.8, 0.8]},
            "Road": {"shape": "rect", "color": "#333333cc", "size": [15.32, 2], "outline": "#ffffff"},
            "Sun": {"shape": "circle", "color": "#ffee00", "size": 3},
            "Plain": {},
            "Blob": {"shape": "blob", "color": "#ffffff"},
            "BadColor": {"color": "red"},
            "BadSize": {"size": [1]},
            "HugeSize": {"size": [1e300, 1]},
            "NotAnObject": 7
        }})")
                      .value();
    EXPECT_EQ(n, 4);
    const Engine::Sprite& coin = Engine::Sprites::Get("Coin");
    EXPECT_EQ(coin.shape, SpriteShape::Coin);
    EXPECT_EQ(coin.size, (Engine::Vector2{0.8f, 0.8f}));
    EXPECT_FALSE(coin.placeholder);
    const Engine::Sprite& road = Engine::Sprites::Get("Road");
    // The last pair of #333333cc is alpha: cc is 204, and 204 / 255 is 0.8.
    EXPECT_NEAR(road.color.a, 0.8f, 1e-6f);
    // Road gives an outline colour but no width, so naming the colour alone must be enough to get
    // a visible outline.
    EXPECT_GT(road.outlineWidth, 0);
    // The data's "circle" becomes an Ellipse, and its single size number 3 is used for both width
    // and height.
    EXPECT_EQ(Engine::Sprites::Get("Sun").shape, SpriteShape::Ellipse);
    EXPECT_EQ(Engine::Sprites::Get("Sun").size, (Engine::Vector2{3, 3}));
    EXPECT_EQ(Engine::Sprites::Get("Plain").shape, SpriteShape::Rect);
    // Each problem text starts with the path to the offending value, down to the field where there
    // is one. HugeSize is refused because 1e300 is far beyond what a float can hold, though it is
    // a valid JSON number.
    const std::pair<const char*, const char*> bad[] = {
        {"Blob", "sprites.Blob.shape: expected one of none, rect"},
        {"BadColor",
         "sprites.BadColor.color: expected a colour #rrggbb or #rrggbbaa, found the string \"red\""},
        {"BadSize",
         "sprites.BadSize.size: expected a size [width, height] (or one number) from 0, found a list"},
        {"HugeSize", "sprites.HugeSize.size: expected a size [width, height] (or one number) from 0"},
        {"NotAnObject", "sprites.NotAnObject: expected an object, found 7"},
    };
    // A bad entry must leave nothing behind, not even a half-read sprite with defaults. The
    // message is checked in two pieces, the problem and the note that the sprite is skipped, so
    // the wording between them is free to vary.
    for (const auto& [name, problem] : bad) {
        EXPECT_FALSE(Engine::Sprites::Has(name)) << name;
        EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, std::string("sprite data: ") + problem)) << name;
        EXPECT_TRUE(
            log.Contains(Engine::LogLevel::Warning, std::string("; sprite '") + name + "' is skipped"))
            << name;
    }
}

TEST_F(SpriteLibraryTest, UnknownNamesGetOneMagentaPlaceholderAndOneWarning) {
    Engine::LogCapture log;
    // Two lookups of the same unknown name must hand back one object, which is why the addresses
    // are compared and not just the contents.
    const Engine::Sprite& a = Engine::Sprites::Get("Nothing");
    const Engine::Sprite& b = Engine::Sprites::Get("Nothing");
    EXPECT_EQ(&a, &b);
    EXPECT_TRUE(a.placeholder);
    EXPECT_EQ(a.name, "Nothing");
    EXPECT_EQ(a.color, (Color{1, 0, 1, 1}));
    EXPECT_EQ(a.shape, SpriteShape::Rect);
    // Drawing code may ask for a missing sprite again and again, so the second Get must not add a
    // second warning.
    EXPECT_EQ(log.Count("Sprite 'Nothing' is not defined; a placeholder is drawn"), 1u);
    // Has answers for defined sprites only; a placeholder made by Get does not count as a
    // definition.
    EXPECT_FALSE(Engine::Sprites::Has("Nothing"));
    // Defining it later replaces the placeholder.
    Engine::Sprites::Define({.name = "Nothing", .shape = SpriteShape::Diamond});
    // The name is looked up afresh here; the references taken before Define are not read again.
    EXPECT_EQ(Engine::Sprites::Get("Nothing").shape, SpriteShape::Diamond);
    EXPECT_FALSE(Engine::Sprites::Get("Nothing").placeholder);
}

TEST_F(SpriteLibraryTest, BadDocumentsAndFilesFailSoftly) {
    Engine::LogCapture log;
    // Text that is not JSON is an error, while valid JSON with a list for "sprites", or with no
    // such key, is a success that defines 0 sprites. Callers can tell the two apart.
    EXPECT_FALSE(Engine::Sprites::LoadJson("{not json"));
    EXPECT_EQ(Engine::Sprites::LoadJson(R"({"sprites": []})").value(), 0);
    EXPECT_EQ(Engine::Sprites::LoadJson(R"({"no sprites": {}})").value(), 0);
    EXPECT_FALSE(Engine::Sprites::LoadFile("/nonexistent/game.json"));
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, "cannot read /nonexistent/game.json"));
    TestSupport::TempDir dir;
    const auto file = dir.Path() / "game.json";
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before LoadFile opens it.
    std::ofstream(file) << R"({"sprites": {"Crow": {"shape": "triangle", "color": "#111111"}}})";
    EXPECT_EQ(Engine::Sprites::LoadFile(file).value(), 1);
    EXPECT_EQ(Engine::Sprites::Get("Crow").shape, SpriteShape::Triangle);
}

// A scene's file, already read, hands its "sprites" object over as it is: the same sprites, and
// its bad entries named after that file.
TEST_F(SpriteLibraryTest, ADocumentAlreadyReadLoadsItsSpritesObject) {
    Engine::LogCapture log;
    // The first argument is the name the document goes by in messages; the warning about "Bad" is
    // later searched for it.
    const auto doc = Engine::Json::Document::Parse(
        "world.json",
        R"({"sprites": {"Crow": {"shape": "triangle"}, "Bad": {"shape": "blob"}}, "other": []})");
    // Load takes a parsed value and returns a plain count, with no error case, because parsing is
    // already done. Of the two entries only Crow is usable.
    EXPECT_EQ(Engine::Sprites::Load(doc.Root()["sprites"]), 1);
    EXPECT_EQ(Engine::Sprites::Get("Crow").shape, SpriteShape::Triangle);
    EXPECT_FALSE(Engine::Sprites::Has("Bad"));
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, "world.json")) << "the file is named";
    // A key that is absent and a value that is a list both count as no sprites, so a document
    // without the section needs no check by the caller.
    for (const char* missingOrWrong : {"nothing", "other"})
        EXPECT_EQ(Engine::Sprites::Load(doc.Root()[missingOrWrong]), 0) << missingOrWrong;
}

TEST(SortingLayersTest, IndexFollowsTheListAndUnknownNamesSortAsDefault) {
    Engine::LogCapture log;
    // Default is deliberately second here. An unknown layer then has to come back as 1, which
    // shows it takes Default's place and not simply the first index.
    Engine::SortingLayers::Set({"Background", "Default", "Foreground", "UI"});
    EXPECT_EQ(Engine::SortingLayers::IndexOf("Background"), 0);
    EXPECT_EQ(Engine::SortingLayers::IndexOf("UI"), 3);
    EXPECT_EQ(Engine::SortingLayers::IndexOf("Missing"), 1);
    // The repeated lookup is what gives the count below its meaning: two lookups, one warning.
    EXPECT_EQ(Engine::SortingLayers::IndexOf("Missing"), 1);
    EXPECT_EQ(log.Count("Sorting layer 'Missing' is not defined; drawn as Default"), 1u);
    // Set replaces the whole list and does not add to it. It also leaves the shared list with
    // Default alone when the test ends.
    Engine::SortingLayers::Set({"Default"});
    EXPECT_EQ(Engine::SortingLayers::Names(), (std::vector<std::string>{"Default"}));
}

// Bounds depend on object transforms, so these tests need a running engine. Their sprites are
// passed straight to the renderer and never enter the library.
class SpriteBoundsTest : public TestSupport::EngineTest {};

TEST_F(SpriteBoundsTest, BoundsFollowSizeScaleAndRotation) {
    struct Case {
        const char* name;
        Engine::Vector2 size;
        Engine::Vector3 parentScale, scale;
        float rotation;
        Engine::Vector3 expectedSize;
    };
    // Expected sizes are the sprite's size times both scales, without sign. In the parent case 3 *
    // 2 * 0.5 is 3 and 2 * 2 * 1 is 4; a quarter turn swaps 3 by 2 into 2 by 3. Depth stays 0.
    const Case cases[] = {
        {"plain", {3, 2}, {1, 1, 1}, {1, 1, 1}, 0, {3, 2, 0}},
        {"scaled", {3, 2}, {1, 1, 1}, {2, 0.5f, 1}, 0, {6, 1, 0}},
        {"parent scale counts", {3, 2}, {2, 2, 1}, {0.5f, 1, 1}, 0, {3, 4, 0}},
        {"negative scale is a mirror", {3, 2}, {1, 1, 1}, {-1, 1, 1}, 0, {3, 2, 0}},
        {"turned a quarter", {3, 2}, {1, 1, 1}, {1, 1, 1}, 90, {2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::GameObject* parent = Engine::CreateObject("parent");
        parent->SetLocalScale(c.parentScale);
        Engine::GameObject* o = Engine::CreateObject("sprite", parent);
        o->SetLocalScale(c.scale);
        // The position is set in world space, so the centre is expected at 4, -2 in every case.
        // Taken as a local position, it would land at 8, -4 under the parent scaled by 2.
        o->SetPosition({4, -2, 0});
        o->SetRotationZ(c.rotation);
        auto* r = o->AddComponent<Engine::SpriteRenderer>(
            Engine::Sprite{.shape = SpriteShape::Rect, .size = c.size});
        const Engine::Bounds b = r->Bounds();
        // A small tolerance is needed for the quarter turn, as the cosine of 90 degrees does not
        // come out as exactly 0 in floating point.
        EXPECT_NEAR(b.size.x, c.expectedSize.x, 1e-5f);
        EXPECT_NEAR(b.size.y, c.expectedSize.y, 1e-5f);
        EXPECT_NEAR(b.extents.x, c.expectedSize.x / 2, 1e-5f);
        EXPECT_NEAR(b.center.x, 4, 1e-5f);
        EXPECT_NEAR(b.center.y, -2, 1e-5f);
        EXPECT_NEAR(b.Min().x, 4 - c.expectedSize.x / 2, 1e-5f);
    }
    // A renderer that was given no sprite must still answer, with a box of no size.
    auto* empty = Engine::CreateObject("empty")->AddComponent<Engine::SpriteRenderer>();
    EXPECT_EQ(empty->Bounds().size, (Engine::Vector3{0, 0, 0}));
}

// Bounds read the object's world space in one walk; they must be what position, turn and scale
// asked for apart make of the sprite, to the bit, for turned, mirrored and nested sprites.
TEST_F(SpriteBoundsTest, BoundsAreTheSeparateTransformReadsToTheBit) {
    struct Case {
        const char* name;
        float parentRotation, rotation;
        Engine::Vector3 parentScale, scale;
    };
    // The turns are placed on neither object, on one of the two, and on both, with negative scales
    // among them, so that each way of combining parent and child is compared. In the last case 40
    // and -40 add up to no turn.
    const Case cases[] = {
        {"upright", 0, 0, {1, 1, 1}, {1, 1, 1}},
        {"turned under an upright parent", 0, 23.5f, {1.5f, 0.75f, 1}, {1, 1, 1}},
        {"upright under a turned parent", -71.2f, 0, {1, 1, 1}, {0.4f, 1.3f, 1}},
        {"both turned, mirrored", 33.3f, -148.9f, {-1.25f, 0.6f, 1}, {0.35f, -2.1f, 1}},
        {"a turn that cancels", 40, -40, {2, 2, 1}, {-0.5f, 0.5f, 1}},
    };
    // Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 are equal as floats
    // but differ here.
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::GameObject* root = Engine::CreateObject("root");
        root->SetLocalPosition({-3.3f, 1.7f, 0});
        Engine::GameObject* parent = Engine::CreateObject("parent", root);
        parent->SetLocalPosition({0.9f, -0.4f, 0});
        parent->SetLocalRotationZ(c.parentRotation);
        parent->SetLocalScale(c.parentScale);
        Engine::GameObject* o = Engine::CreateObject("sprite", parent);
        o->SetLocalPosition({1.3f, 0.7f, 0});
        o->SetLocalRotationZ(c.rotation);
        o->SetLocalScale(c.scale);
        auto* r = o->AddComponent<Engine::SpriteRenderer>(
            Engine::Sprite{.shape = SpriteShape::Rect, .size = {2.3f, 1.1f}});
        const Engine::Vector3 p = o->Position();
        const Engine::Vector3 scale = o->LossyScale();
        // Half sides are taken without sign, since a mirrored sprite covers the same area. The 2.3
        // and 1.1 must stay the same as the size given to the renderer above.
        const float hx = std::fabs(2.3f * scale.x) / 2, hy = std::fabs(1.1f * scale.y) / 2;
        // The order of these float operations matters: a regrouping that is equal on paper may
        // round differently and change the last bit.
        const float radians = o->RotationZ() * 3.14159265358979f / 180.0f;
        const float cosine = std::fabs(std::cos(radians)), sine = std::fabs(std::sin(radians));
        // The box around a turned rectangle adds both half sides as seen along each axis. For the
        // upright sprite under a parent turned -71.2 degrees, half sides of 0.46 and 0.715 give
        // about 0.825 across and 0.666 up. With no turn the half sides are used as they are.
        const float ex = sine == 0 ? hx : hx * cosine + hy * sine;
        const float ey = sine == 0 ? hy : hx * sine + hy * cosine;
        const Engine::Bounds b = r->Bounds();
        EXPECT_EQ(bits(b.center.x), bits(p.x));
        EXPECT_EQ(bits(b.center.y), bits(p.y));
        EXPECT_EQ(bits(b.extents.x), bits(ex));
        EXPECT_EQ(bits(b.extents.y), bits(ey));
        // Doubling a float is exact, so size can be held to the same bit-for-bit standard as the
        // extents.
        EXPECT_EQ(bits(b.size.x), bits(ex * 2));
        EXPECT_EQ(bits(b.size.y), bits(ey * 2));
    }
}

}  // namespace
