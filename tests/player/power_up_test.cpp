// Pickups, the transformation, the bag of forms, each form's set-up, and the power-down.
#include <algorithm>
#include <optional>

#include "player_fixture.h"

namespace PlayerTestSupport {
namespace {

// Follows a form from pickup to power-down: the pickup freezes the world and plays the
// transformation, the form sets up its body and gadgets, and an obstacle turns the auto back to
// normal. The seed decides the order of the bag, so the tests either pick a seed that puts a given
// form first or read the bag to know what comes next. TakePowerUp applies the form at once, while
// FinishTransformation sets the world moving again. Tests that loop over forms restart the scene
// between them and clear the recorded events, so that one form's traces do not count for the next.
TEST_F(PlayerTest, PickupStopsTheWorldUntilTheTransformationReassemblesTheAuto) {
    // The seed comes before the start of the run because it has to put the taxi first in the bag;
    // every check below expects that form.
    Util::Seed(SeedFirst(PlayerState::Taxi));
    StartRun();
    ASSERT_FLOAT_EQ(data->levelSpeed, 14);
    const Vector3 before = AutoPosition();

    TakePowerUp();
    EXPECT_EQ(events, (std::vector<std::string>{"form Taxi"}));
    EXPECT_EQ(player->playerState, PlayerState::Taxi);
    // The place in the bag moves on at the pickup itself, not when the transformation ends.
    EXPECT_EQ(player->PowerUpContainerIndex(), 1);
    EXPECT_FLOAT_EQ(data->levelSpeed, 0);
    // The body leaves the simulation, so gravity cannot pull the auto down while the world stands
    // still.
    EXPECT_FALSE(body->Simulated());
    EXPECT_EQ(built.transformationAnimator->CurrentState(), "Transformation");
    EXPECT_EQ(autoAnimator->GetInteger("AutoID"), 5);
    EXPECT_EQ(Stopped("AutoJumpSFX"), 1);
    EXPECT_EQ(Played("PowerUpVariation"), 2) << "the pickup's own sound and the auto's";
    EXPECT_TRUE(built.cameraShake->isShaking);

    // Twenty frames without change show that the stop lasts, and is not just the state right after
    // the pickup.
    runtime().StepFrames(20);
    EXPECT_NEAR(AutoPosition().x, before.x, 1e-4f);
    EXPECT_NEAR(AutoPosition().y, before.y, 0.05f) << "the auto hangs in place while it transforms";
    EXPECT_FLOAT_EQ(data->levelSpeed, 0);

    // Puts the auto into a jump look with its shadow showing, so that the checks below prove the
    // finish clears both; left untouched, they might pass by chance.
    autoAnimator->SetBool("Jump", true);
    player->autoShadow->SetActive(true);
    FinishTransformation();
    // The speed comes back as the normal game speed, not as whatever it was before the pickup.
    EXPECT_FLOAT_EQ(data->levelSpeed, static_cast<float>(data->normalGameSpeed));
    EXPECT_FALSE(autoAnimator->GetBool("Jump"));
    EXPECT_FALSE(player->autoShadow->ActiveSelf());
    EXPECT_EQ(player->playerState, PlayerState::Taxi);
    // The form was announced at the pickup, and finishing must not announce it a second time.
    EXPECT_EQ(events, (std::vector<std::string>{"form Taxi"}));
    // AutoID has been 5 since the pickup, but the animator only changes state when a frame runs.
    runtime().Step();
    EXPECT_EQ(autoAnimator->CurrentState(), "Auto5") << "the taxi wears its own look";
}

TEST_F(PlayerTest, SevenPickupsHandOutEveryFormOnceThenTheBagIsShuffledAgain) {
    Util::Seed(7);
    StartRun();
    // A copy, taken before the first pickup, because the seventh pickup shuffles the player's own
    // array again.
    const std::array<int, 7> bag = player->PowerUpContainerArray();
    std::vector<int> handedOut;
    for (int i = 0; i < 7; ++i) {
        TakePowerUp();
        handedOut.push_back(player->powerUpIndex);
        // Counts 1 to 6 and wraps to 0 on the seventh pickup: for i = 6, 7 % 7 is 0.
        EXPECT_EQ(player->PowerUpContainerIndex(), (i + 1) % 7);
        FinishTransformation();
    }
    EXPECT_EQ(handedOut, std::vector<int>(bag.begin(), bag.end()));
    // Sorted only after the order has been compared. The result shows each form from 2 to 8
    // exactly once; 1 is the normal form and never in the bag.
    std::sort(handedOut.begin(), handedOut.end());
    EXPECT_EQ(handedOut, (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));

    const std::array<int, 7> next = player->PowerUpContainerArray();
    std::array<int, 7> sorted = next;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::array<int, 7>{2, 3, 4, 5, 6, 7, 8}));
    // A shuffle may by chance return the same order, so this check depends on the fixed seed.
    // Changing the seed, or how many random numbers are drawn before this point, could make it
    // fail.
    EXPECT_NE(next, bag) << "the second cycle comes in a new order";
    TakePowerUp();
    EXPECT_EQ(player->powerUpIndex, next[0]);
}

// What one form is expected to change on the auto right after its pickup.
struct FormSetup {
    PlayerState form;
    // The index of the one collision outline that is enabled.
    int shape;
    float gravityScale;
    bool ridingStops;
    // Where the spark smoke moves to; empty means that the form leaves it where it was.
    std::optional<Vector3> sparks;
    bool magnet;
    bool horn;
    bool gadget;
    bool crowJammer;
};

TEST_F(PlayerTest, EachFormSetsUpItsBodyAndGadgets) {
    // The forms fall into two groups. The first four stop the riding sound and take an outline of
    // their own; the last three keep driving on outline 0 and show the gadget bar. The rocket
    // alone has negative gravity, so it is pulled upward.
    const FormSetup cases[] = {
        {PlayerState::Bird, 1, 5, true, Vector3{1.1f, -0.8f, 0}, false, false, false, false},
        {PlayerState::Rocket, 2, -5, true, Vector3{1.5f, -1.2f, 0}, false, false, false, false},
        {PlayerState::Jet, 3, 5, true, Vector3{1.1f, -1.2f, 0}, false, false, false, false},
        {PlayerState::Taxi, 5, 5, true, std::nullopt, false, false, false, false},
        {PlayerState::ScareCrow, 0, 5, false, std::nullopt, false, false, true, true},
        {PlayerState::Magnet, 0, 5, false, std::nullopt, true, false, true, false},
        {PlayerState::Horn, 0, 5, false, std::nullopt, false, true, true, false},
    };
    for (const FormSetup& c : cases) {
        SCOPED_TRACE(Name(c.form));
        // Each form gets a seed that puts it first in the bag, so a single pickup is enough to
        // reach it.
        Util::Seed(SeedFirst(c.form));
        StartRun();
        // Taken before the pickup, as it is the expected position for the forms that do not move
        // the smoke.
        const Vector3 sparksBefore = player->sparkSmoke->gameObject().LocalPosition();
        TakePowerUp();
        EXPECT_EQ(EnabledShape(), c.shape);
        // Together with the line above, this shows the previous outline was switched off; two
        // enabled outlines would both collide.
        EXPECT_EQ(EnabledShapeCount(), 1);
        EXPECT_FLOAT_EQ(body->GravityScale(), c.gravityScale);
        EXPECT_EQ(Stopped("Auto_Riding_Four"), c.ridingStops ? 1 : 0);
        EXPECT_EQ(player->sparkSmoke->gameObject().LocalPosition(), c.sparks.value_or(sparksBefore));
        EXPECT_EQ(built.coinMagnet->ActiveSelf(), c.magnet);
        EXPECT_EQ(built.horn->ActiveSelf(), c.horn);
        EXPECT_EQ(built.gadgetBar->gameObject().ActiveSelf(), c.gadget);
        EXPECT_EQ(player->OnGadget(), c.gadget);
        EXPECT_EQ(player->OnCrowJammer(), c.crowJammer);
        if (c.gadget) {
            EXPECT_EQ(built.gadgetBar->TotalBarCount(), tunables.gadgetSegments);
        }
        Restart();
        events.clear();
    }
}

// A second pickup replaces the form but does not tidy up after the first one; only the power-down
// puts the gadgets away.
TEST_F(PlayerTest, PickupWhilePoweredKeepsTheOldGadgetUntilThePowerDown) {
    StartRunAs(PlayerState::Horn);
    // The horn used up element 0, so element 1 is what the next pickup hands out. It is read
    // beforehand to have an expectation that does not come from the pickup itself.
    const auto next = static_cast<PlayerState>(player->PowerUpContainerArray()[1]);
    TakePowerUp();
    EXPECT_EQ(player->playerState, next);
    EXPECT_TRUE(built.horn->ActiveSelf()) << "the horn stays out until the next power-down";
    // Indexed by the form's number, with -1 for forms that have no outline of their own. Form 3
    // gives outline 2, while form 7 gives -1 and so falls back to outline 0.
    const int shapes[] = {-1, -1, 1, 2, 3, 5, -1, -1, -1};
    const int expected = shapes[static_cast<int>(next)];
    EXPECT_EQ(EnabledShape(), expected < 0 ? 0 : expected);
    FinishTransformation();

    HitObstacle("BannerBoard");
    EXPECT_EQ(player->playerState, PlayerState::Normal);
    EXPECT_FALSE(built.horn->ActiveSelf());
}

// How a form breaks up: the four that replace the auto's body leave two pieces of debris, the
// gadget forms one.
struct PowerDownCase {
    PlayerState form;
    bool twoPieces;
};

TEST_F(PlayerTest, ObstacleEndsEachFormWithDebrisABlastAndAHop) {
    const PowerDownCase cases[] = {
        {PlayerState::Bird, true},  {PlayerState::Rocket, true},     {PlayerState::Jet, true},
        {PlayerState::Taxi, true},  {PlayerState::ScareCrow, false}, {PlayerState::Magnet, false},
        {PlayerState::Horn, false},
    };
    for (const PowerDownCase& c : cases) {
        SCOPED_TRACE(Name(c.form));
        StartRunAs(c.form);
        runtime().StepFrames(5);
        // The rocket is the form that a held pointer tips over. Tilting it first gives the later
        // check for a rotation of 0 something to prove, and the assertion makes sure the tilt
        // really happened.
        if (c.form == PlayerState::Rocket) {
            // Tipped nose down when it meets the obstacle.
            input->OnPointerDown({});
            runtime().StepFrames(10);
            input->OnPointerUp({});
            ASSERT_LT(player->gameObject().RotationZ(), 0);
        }
        // The start of the run has already recorded the form's event and sounds, and the exact
        // counts below cover the hit alone.
        events.clear();
        Engine::Audio::ClearHistory();
        const std::string form = Name(c.form);

        GameObject* obstacle = HitObstacle();
        // Read right after the hit, because the debris is later compared with the place where the
        // auto broke up.
        const Vector3 at = AutoPosition();
        EXPECT_EQ(events, (std::vector<std::string>{"form Normal"}));
        EXPECT_EQ(player->playerState, PlayerState::Normal);
        EXPECT_EQ(Player::PowerUpIndex(), 1);
        EXPECT_FALSE(obstacle->ActiveSelf()) << "the hop lands on a cleared road";
        EXPECT_FLOAT_EQ(data->levelSpeed, static_cast<float>(data->normalGameSpeed));
        EXPECT_EQ(EnabledShape(), 0);
        EXPECT_EQ(EnabledShapeCount(), 1);
        EXPECT_FLOAT_EQ(body->GravityScale(), 5);
        EXPECT_FLOAT_EQ(player->gameObject().RotationZ(), 0);
        // The hop starts at half the jump's speed and straight up: a jumpHeight of 9 would give
        // 4.5.
        EXPECT_EQ(body->Velocity(), (Engine::Vector2{0, tunables.jumpHeight * 0.5f}));
        EXPECT_EQ(built.transformationAnimator->CurrentState(), "Blast");
        EXPECT_EQ(autoAnimator->GetInteger("AutoID"), 1);
        EXPECT_FALSE(built.gadgetBar->gameObject().ActiveSelf());
        EXPECT_FALSE(built.coinMagnet->ActiveSelf());
        EXPECT_FALSE(built.horn->ActiveSelf());
        EXPECT_FALSE(player->OnGadget());
        EXPECT_FALSE(player->OnCrowJammer());
        EXPECT_EQ(Played("PowerDownVariation"), 1);
        EXPECT_EQ(Played("Auto_Riding_Four"), 1);

        ASSERT_EQ(AliveCopies(form + "Part1"), 1);
        EXPECT_EQ(AliveCopies(form + "Part2"), c.twoPieces ? 1 : 0);
        std::vector<GameObject*> pieces;
        // Gathers the debris from its pools, which are named after the form, as in JetPart1. A
        // form with one piece may have no second pool, or an empty one, and both cases are
        // skipped.
        for (const char* part : {"Part1", "Part2"})
            if (Pool* pool = pools->Find(form + part); pool && !pool->pooledObject.empty())
                pieces.push_back(pool->pooledObject[0]->GetSceneObject());
        // Two pieces start half a unit to either side of the auto, and a single piece starts at
        // its centre. With one piece the second entry is never read.
        const float offsets[] = {c.twoPieces ? -0.5f : 0.0f, 0.5f};
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // The auto's place before this step's write-back: at most a frame's travel away.
            EXPECT_NEAR(pieces[i]->Position().x, at.x + offsets[i], 1e-3f);
            EXPECT_NEAR(pieces[i]->Position().y, at.y, 0.4f);
        }
        // One frame lets the pieces take up their upward speed and the animator follow AutoID back
        // to 1.
        runtime().Step();
        for (GameObject* piece : pieces)
            EXPECT_GT(piece->GetComponent<Engine::Rigidbody2D>()->Velocity().y, 5.0f) << "pieces fly upward";
        EXPECT_EQ(autoAnimator->CurrentState(), "Auto1");
        // Hitting an obstacle in a form costs only the form, not the run.
        EXPECT_FALSE(player->IsPlayerDead());
        Restart();
        events.clear();
    }
}

TEST_F(PlayerTest, ScareCrowSweepsCrowsAwayAndEndsOnAnyOtherObstacle) {
    StartRunAs(PlayerState::ScareCrow);
    events.clear();
    // Two sweeps in a row show that the first crow does not use the form up.
    for (int sweep = 0; sweep < 2; ++sweep) {
        SCOPED_TRACE(sweep);
        // Cleared for each sweep, so the count of 1 below belongs to this crow and not to the one
        // before.
        Engine::Audio::ClearHistory();
        GameObject* crow = HitObstacle("Crow");
        ASSERT_EQ(crow->Name(), "Crow(Clone)");
        EXPECT_EQ(player->playerState, PlayerState::ScareCrow);
        EXPECT_EQ(Played("woosh"), 1);
        ASSERT_TRUE(runtime().StepUntil([crow] { return !crow->ActiveSelf(); }, 120))
            << "the crow never left";
        // The crow is put back at this position when it goes inactive, so the second sweep starts
        // from the same state as the first.
        EXPECT_EQ(crow->Position(), (Vector3{10, 5, 0}));
    }
    // Neither sweep reported a change of form; the single event checked after the next hit
    // therefore comes from that obstacle.
    EXPECT_TRUE(events.empty());
    HitObstacle();
    EXPECT_EQ(events, (std::vector<std::string>{"form Normal"}));
    EXPECT_EQ(AliveCopies("ScareCrowPart1"), 1);
}

// The counterpart to the sweep: the jet has no answer to crows, so the same crow ends the form and
// leaves the jet's debris.
TEST_F(PlayerTest, CrowInAnotherFormIsAnObstacleLikeAnyOther) {
    StartRunAs(PlayerState::Jet);
    HitObstacle("Crow");
    EXPECT_EQ(player->playerState, PlayerState::Normal);
    EXPECT_EQ(AliveCopies("JetPart1"), 1);
}

}  // namespace
}  // namespace PlayerTestSupport
