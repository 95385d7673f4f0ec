// The auto's scene data: what BuildPlayer makes and how player.json is read.
#include <fstream>
#include <set>

#include "platform/json_reader.h"
#include "player_fixture.h"
#include "scenes/world_scene.h"

namespace PlayerTestSupport {
namespace {

// Builds the auto through the scene code and checks three things: how its parts are wired, that
// its numbers fit the world's obstacles, and how player.json is turned into settings. The player
// tests start a run and then drive it with taps, pickups and frame steps, comparing live objects
// with the tunables they were built from. The obstacle test first loads a second scene, keeps
// plain measurements from it, and restarts before it drives the auto. The settings tests need no
// scene: they feed JSON text to the reader and look at the resulting values, the reported problems
// and the log.
TEST_F(PlayerTest, BuildPlayerWiresTheAutoAndItsHelpers) {
    Build();
    EXPECT_EQ(player->collisionShapes.size(), 6u);
    EXPECT_EQ(player->gameObject().Layer(), ToInt(LayerID::Player));
    EXPECT_FLOAT_EQ(body->GravityScale(), tunables.gravityScale);
    EXPECT_FLOAT_EQ(body->Mass(), tunables.mass);
    EXPECT_EQ(player->jumpHeight, tunables.jumpHeight);
    EXPECT_EQ(player->gadgetBar, built.gadgetBar);
    EXPECT_EQ(built.gadgetBar->gameObject().Children().size(),
              static_cast<std::size_t>(tunables.gadgetSegments));
    EXPECT_FLOAT_EQ(built.gadgetBar->maxReduceRate, tunables.maxReduceRate);
    EXPECT_EQ(player->coinMagnetCollider, built.coinMagnet);
    EXPECT_EQ(player->hornCollider, built.horn);
    // These four are built inactive, and power_up_test.cpp shows the horn, magnet and bar being
    // switched on by their forms. One left active here would work from the first frame of a run.
    for (GameObject* trigger :
         {built.coinMagnet, built.horn, &built.gadgetBar->gameObject(), player->destroyedParts})
        EXPECT_FALSE(trigger->ActiveSelf()) << trigger->Name() << " waits for its moment";
    // With a gravity scale of 0, the helpers' own bodies are not pulled down and away from the
    // auto once they are switched on.
    EXPECT_EQ(built.coinMagnet->GetComponent<Engine::Rigidbody2D>()->GravityScale(), 0);
    EXPECT_EQ(built.horn->GetComponent<Engine::Rigidbody2D>()->GravityScale(), 0);
    // The shake is reached through a static instance, so building the scene has to register this
    // very component, and it has to sit on the camera's object to have the view to move.
    EXPECT_EQ(CameraShake::_instance, built.cameraShake);
    EXPECT_EQ(&built.cameraShake->gameObject(), &camera->gameObject());
    for (const char* state : {"Transformation", "Blast"})
        EXPECT_TRUE(built.transformationAnimator->HasState(state));
    // The states are named after the integer parameter AutoID, so each value from 1 to 8 needs its
    // state; AutoID 5, for example, leads to Auto5.
    for (int id = 1; id <= 8; ++id) EXPECT_TRUE(autoAnimator->HasState("Auto" + std::to_string(id)));

    // The magnet reaches only coins, the horn only road obstacles.
    EXPECT_TRUE(Engine::Physics2D::LayersCollide(ToInt(LayerID::CoinMagnet), ToInt(LayerID::Coin)));
    // The negative checks matter as much as the positive ones: layers that collide by default
    // would pass the two positive checks without any set-up.
    EXPECT_FALSE(Engine::Physics2D::LayersCollide(ToInt(LayerID::CoinMagnet), ToInt(LayerID::Player)));
    EXPECT_TRUE(Engine::Physics2D::LayersCollide(ToInt(LayerID::Horn), ToInt(LayerID::Obstacle)));
    EXPECT_FALSE(Engine::Physics2D::LayersCollide(ToInt(LayerID::Horn), ToInt(LayerID::LargeObstacle)));
}

// Collects the look of the starting form and of the seven forms from one full bag, then expects
// eight different names and eight different appearances. It relies on seven pickups handing out
// each form once, which power_up_test.cpp checks.
TEST_F(PlayerTest, EveryFormWearsItsOwnLook) {
    StartRun();
    std::set<std::string> looks;
    // Every form is the same three-wheeled auto-rickshaw underneath its own colours.
    const auto wearing = [this] {
        const Engine::Sprite& s = BodyLook()->sprite;
        EXPECT_FALSE(s.placeholder) << s.name << " is missing from the sprite data";
        EXPECT_EQ(s.shape, Engine::SpriteShape::Rickshaw) << s.name;
        // Only wheels that are switched on count, because a child renderer can be present but
        // disabled; a form that hides one of its wheels would give 2 here.
        int wheels = 0;
        for (GameObject* part : BodyLook()->gameObject().Children()) {
            const auto* r = part->GetComponent<Engine::SpriteRenderer>();
            wheels += r->Enabled() && r->sprite.shape == Engine::SpriteShape::Wheel;
        }
        EXPECT_EQ(wheels, 3) << s.name;
        return s;
    };
    // The look follows the animator, which moves on with the frame loop, so one frame has to pass
    // before the sprite is read.
    runtime().Step();
    EXPECT_GT(ShownDecorations(), 0);
    looks.insert(wearing().name);
    // Names alone could differ while two forms are drawn the same, so shape and colour are
    // compared as well. Since every shape is asserted to be Rickshaw, it is the red, green and
    // blue values that have to differ; alpha is left out.
    std::set<std::tuple<int, float, float, float>> distinct;
    const auto key = [](const Engine::Sprite& s) {
        return std::tuple{static_cast<int>(s.shape), s.color.r, s.color.g, s.color.b};
    };
    distinct.insert(key(wearing()));
    for (int i = 0; i < 7; ++i) {
        TakePowerUp();
        // Lets the animator act on the new form before the look is read, while the transformation
        // is still running.
        runtime().StepFrames(2);
        const Engine::Sprite s = wearing();
        looks.insert(s.name);
        distinct.insert(key(s));
        // Ends the transformation so that the next pickup meets an auto that is driving again.
        FinishTransformation();
    }
    // The starting look plus seven pickups makes 8; a repeated name would leave the set smaller.
    EXPECT_EQ(looks.size(), 8u);
    EXPECT_EQ(distinct.size(), 8u) << "two forms look alike";
}

// The auto's numbers against the world's obstacles, both as the game's own scene data builds them.
TEST_F(PlayerTest, JumpClearsEveryRoadObstacleAndTheAutoFitsUnderEveryOverheadOne) {
    // The vertical extent of one obstacle's box. It holds copies and no pointers, so it stays
    // usable after the scene it was measured in is gone.
    struct Span {
        std::string name;
        int layer;
        float bottom;  // above the road
        float top;
    };
    std::vector<Span> spans;
    // Read from the same assets folder that BuildWorld gets below, so the labels and the ground
    // height match the pools in the scene.
    const Calvora::Scenes::WorldConfig config =
        Calvora::Scenes::LoadWorldConfig(Calvora::Scenes::WorldConfigPath(TRUNDLO_ASSETS_DIR));
    runtime().RegisterScene("World", [this] {
        Engine::CreateObject("Main Camera")->AddComponent<Engine::Camera>();
        data = Engine::CreateObject("GameCore")->AddComponent<DataManager>();
        Calvora::Scenes::BuildWorld(*data, std::string(TRUNDLO_ASSETS_DIR));
    });
    runtime().LoadSceneNow("World");
    for (const auto& entry : config.obstacleData.obstacle) {
        // The height is read as element 1, so a shorter list has to end the test here instead of
        // being read past its end.
        ASSERT_GE(entry.obstaclePosition.size(), 2u) << entry.Label;
        // The copy is placed at its configured height but at x = 0, since only the vertical extent
        // is measured.
        IPoolable* copy = PoolManager::Instantiate(entry.Label, {0, entry.obstaclePosition[1], 0});
        ASSERT_NE(copy, nullptr) << entry.Label;
        GameObject* o = copy->GetSceneObject();
        const auto* box = o->GetComponent<Engine::BoxCollider2D>();
        ASSERT_NE(box, nullptr) << entry.Label;
        // The collider's centre is the object's height plus the box offset, taken relative to the
        // road. With the object at 2, an offset of 0.5 and the ground at -1, the centre is 3.5; a
        // box 1 high then spans 3 to 4.
        const float centre = o->Position().y + box->offset.y - config.groundY;
        spans.push_back({entry.Label, o->Layer(), centre - box->size.y / 2, centre + box->size.y / 2});
    }
    // Leaves the world scene so that the jump is measured in the player's own scene; the spans
    // collected above are kept.
    Restart();

    StartRun();
    const float rest = AutoPosition().y;
    input->OnTap();
    float highest = rest;
    ASSERT_TRUE(runtime().StepUntil(
        [&] {
            // The height is sampled before the landing test, so each frame the condition looks at
            // counts towards the peak. The limit of 240 frames makes the test fail, not hang, if
            // the auto never lands.
            highest = std::max(highest, AutoPosition().y);
            return player->isGrounded;
        },
        240));
    // The rise is relative to the resting height, so it does not depend on where the auto's origin
    // sits above the road.
    const float rise = highest - rest;

    float tallest = 0;  // the highest outline a road form drives with
    // Outline 0 serves the normal form and the three gadget forms, and outline 5 the taxi. The
    // outlines of the bird, rocket and jet are left out, as those are not road forms.
    for (int index : {0, 5}) {
        // Starting from 0 keeps the outline's origin inside the measured range. Points from -0.5
        // to 0.7 give 1.2, while points from 0.2 to 0.7 give 0.7, not 0.5.
        float low = 0, high = 0;
        for (Engine::Vector2 p : tunables.collisionShapes[static_cast<std::size_t>(index)]) {
            low = std::min(low, p.y);
            high = std::max(high, p.y);
        }
        tallest = std::max(tallest, high - low);
    }
    int road = 0, overhead = 0;
    for (const Span& s : spans) {
        SCOPED_TRACE(s.name);
        if (s.layer == ToInt(LayerID::LargeObstacle)) {
            ++overhead;
            // The gap has to exceed the tallest outline by 0.3: an outline 1.2 high needs an
            // obstacle whose underside is more than 1.5 above the road.
            EXPECT_GT(s.bottom, tallest + 0.3f) << "the auto cannot drive under it";
        } else {
            ++road;
            EXPECT_EQ(s.layer, ToInt(LayerID::Obstacle));
            // The jump has to rise a full unit above the obstacle's top, so an obstacle 1.5 high
            // asks for a rise of more than 2.5.
            EXPECT_GT(rise, s.top + 1.0f) << "a jump does not clear it";
        }
    }
    // Without these two counts, an empty obstacle list, or one with a single kind, would pass with
    // half of the checks never run.
    EXPECT_GT(road, 0);
    EXPECT_GT(overhead, 0);
}

class PlayerTunablesTest : public TestSupport::EngineTest {
protected:
    // Writes the text as player.json in the test's data folder and loads it the way the game does,
    // from a folder path. The stream is a temporary that closes at the end of its statement, so
    // the text is on disk before the loader opens it; a named stream could still hold it in its
    // buffer.
    Calvora::Scenes::PlayerTunables Load(const std::string& text) {
        std::ofstream(data_.Path() / "player.json") << text;
        return Calvora::Scenes::LoadPlayerTunables(data_.Path().string());
    }
    Engine::LogCapture log;
};

// Runs each faulty text through the reader directly, where the problems can be counted, then uses
// the folder loader to check the logging and a valid file.
TEST_F(PlayerTunablesTest, FileValuesOverrideDefaultsAndBadOnesAreReportedByPath) {
    const auto defaults = Calvora::Scenes::DefaultPlayerTunables();
    struct Case {
        const char* text;  // null: no file
        const char* problem;
        // True when the problem makes the document count as refused; the faulty outlines and look
        // parts are reported but leave it false.
        bool refused;
    };
    const Case cases[] = {
        {nullptr, "player.json: expected a file, found nothing", true},
        {"{not json", "player.json: expected a JSON object, found text that is not JSON", true},
        {"[]", "player.json: expected an object, found a list", true},
        {R"({"auto": {"jumpHeight": "high"}})",
         "player.json: auto.jumpHeight: expected a whole number from 1 to 1000, found the string \"high\"",
         true},
        {R"({"auto": {"mass": -1}})", "player.json: auto.mass: expected a number above 0, found -1", true},
        {R"({"gadgetBar": {"segments": 0}})",
         "player.json: gadgetBar.segments: expected a whole number from 1 to 20, found 0", true},
        {R"({"horn": {"size": [1]}})", "player.json: horn.size: expected a list of 2 numbers, found a list",
         true},
        {R"({"collisionShapes": [[[0,0],[1,0],[0,1]]]})",
         "player.json: collisionShapes: expected a list of 6 to 16 outlines, found a list; the built-in "
         "outlines "
         "are used",
         false},
        {R"({"collisionShapes": [[[0,0],[1,0]],[],[],[],[],[]]})",
         "player.json: collisionShapes[0]: expected an outline of 3 to 8 [x, y] points", false},
        {R"({"looks": {"Auto": [{"x": 1}]}})",
         "player.json: looks.Auto[0].sprite: expected a non-empty string, found nothing; that part is left "
         "out",
         false},
        {R"({"looks": {"Auto": [{"sprite": "AutoWheel", "x": "1"}]}})",
         "player.json: looks.Auto[0].x: expected a number, found the string \"1\"; that part is left out",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        // The null case reads from a subfolder that the test never creates, so it takes the path
        // of a file that is not there.
        Engine::Json::Document file =
            c.text ? Engine::Json::Document::Parse("player.json", c.text)
                   : Engine::Json::Document::Read(data_.Path() / "none" / "player.json", "player.json");
        const auto t = Calvora::Scenes::ReadPlayerTunables(file);
        // One fault has to give exactly one report. The check is fatal because the next line reads
        // element 0.
        ASSERT_EQ(file.Problems().size(), 1u);
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test and the message may go on after the expected text.
        EXPECT_EQ(file.Problems()[0].rfind(c.problem, 0), 0u) << file.Problems()[0];
        EXPECT_EQ(file.Refused(), c.refused);
        // No faulty value gets through: whichever setting was wrong, these five still equal the
        // defaults.
        EXPECT_EQ(t.jumpHeight, defaults.jumpHeight);
        EXPECT_EQ(t.mass, defaults.mass);
        EXPECT_EQ(t.gadgetSegments, defaults.gadgetSegments);
        EXPECT_EQ(t.hornSize, defaults.hornSize);
        EXPECT_EQ(t.collisionShapes, defaults.collisionShapes);
        // Looks behave differently from the other settings: a faulty part is dropped from the list
        // the file gives, and the built-in parts are not put back. Its only part being faulty,
        // Auto ends up with an empty list.
        if (c.text && std::string(c.text).find("looks") != std::string::npos)
            EXPECT_EQ(t.lookParts.at("Auto"), std::vector<Calvora::Scenes::LookPart>{});
        else
            EXPECT_EQ(t.lookParts, defaults.lookParts);
    }

    // Loaded from a folder, each problem is logged as an error.
    Load(R"({"auto": {"mass": 0}})");
    EXPECT_TRUE(
        log.Contains(Engine::LogLevel::Error, "player.json: auto.mass: expected a number above 0, found 0"));

    // The error provoked just above would otherwise still be in the log and fail the check that a
    // valid file logs nothing.
    log.Clear();
    // Sets only some values, to show that the file is laid over the defaults: mass is absent and
    // keeps its default. Six outlines of three points each are the smallest lists the reader
    // accepts.
    const auto t = Load(R"({"auto": {"jumpHeight": 9, "gravityScale": 4},
                            "gadgetBar": {"segments": 3, "position": [1, 2]},
                            "collisionShapes": [[[0,0],[1,0],[0,1]],[[0,0],[1,0],[0,1]],[[0,0],[1,0],[0,1]],
                                                [[0,0],[1,0],[0,1]],[[0,0],[1,0],[0,1]],[[0,0],[2,0],[0,2]]],
                            "looks": {"AutoTaxi": [{"sprite": "TaxiSign", "y": 0.9, "rot": 5}]}})");
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(t.jumpHeight, 9);
    EXPECT_FLOAT_EQ(t.gravityScale, 4);
    EXPECT_FLOAT_EQ(t.mass, defaults.mass);
    EXPECT_EQ(t.gadgetSegments, 3);
    EXPECT_EQ(t.gadgetBarPosition, (Engine::Vector2{1, 2}));
    ASSERT_EQ(t.collisionShapes.size(), 6u);
    // Only the last outline uses 2 where the others use 1, so this also shows that the outlines
    // keep their order.
    EXPECT_EQ(t.collisionShapes[5][1], (Engine::Vector2{2, 0}));
    // The part gives no x, which therefore becomes 0, while y and the rotation come from the file.
    EXPECT_EQ(t.lookParts.at("AutoTaxi"),
              (std::vector<Calvora::Scenes::LookPart>{{"TaxiSign", {0, 0.9f}, 5}}));
}

}  // namespace
}  // namespace PlayerTestSupport
