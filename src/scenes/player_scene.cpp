/*
 * Assembles the auto and its helper objects from the tunables and wires them to the Player
 * component. Two animators drive what is seen: one on the auto swaps whole looks through AutoLook
 * as AutoID changes, the other plays the puff and the blast over it and calls back into Player
 * when the puff ends. BuildPlayer keeps the auto inactive while components, children and pointers
 * are put in place, and wakes it as its last step. The gadget bar, magnet and horn are separate
 * top-level objects, left inactive and reached through pointers held by Player.
 */
#include "scenes/player_scene.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/animator.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "player/camera_shake.h"
#include "player/coin_magnet.h"
#include "player/engine_sound.h"
#include "player/gadget_bar.h"
#include "player/horn.h"
#include "player/player.h"
#include "scenes/auto_motion.h"
#include "world/layer_id.h"

namespace Calvora::Scenes {

namespace {

using namespace Calvora::Trundlo;
using Engine::GameObject;
using Engine::Vector2;
using Engine::Vector3;

// ReadGameData refuses a layer list without this name, so a list it accepts has a place for these
// sprites.
constexpr const char* kSortingLayer = "Default";
constexpr int kFormCount = 8;  // AutoID 1 (normal) to 8 (horn)

// The look of each AutoID, 1 to 8.
constexpr std::array<const char*, kFormCount> kLooks{"Auto",     "AutoBird",      "AutoRocket", "AutoJet",
                                                     "AutoTaxi", "AutoScareCrow", "AutoMagnet", "AutoHorn"};

// Decorations beyond this many are left out.
constexpr std::size_t kLookSlots = 8;

// The bottom of the wheels below the auto's centre.
constexpr float kWheelBase = -0.7f;

// Puts a look on the auto: the body sprite and its decorations, which are shown only while the body
// is (the crash hides the body alone).
class AutoLook : public Engine::Component {
public:
    Engine::SpriteRenderer* body = nullptr;
    // A fixed set of renderers made in BuildPlayer and reused by each look, so changing form
    // creates no objects.
    std::vector<Engine::SpriteRenderer*> slots;
    // Keyed by look name, the same strings as in kLooks plus "AutoBirdFlap". A look with no entry
    // is worn as a bare body.
    std::map<std::string, std::vector<LookPart>> parts;
    // The body's own order; parts marked as behind are drawn one below it.
    int sortingOrder = 0;

    // Dresses the first slots with the look's parts. Slots past the count keep their old sprite
    // and place, and are hidden by Update, which goes by the count alone.
    void Wear(const char* look) {
        body->sprite = Engine::Sprites::Get(look);
        const auto it = parts.find(look);
        // The smaller of parts and slots: 10 parts on 8 slots wear the first 8, and an unlisted
        // look wears 0.
        const std::size_t count = it == parts.end() ? 0 : std::min(it->second.size(), slots.size());
        worn = count;
        for (std::size_t i = 0; i < count; ++i) {
            const LookPart& part = it->second[i];
            slots[i]->sprite = Engine::Sprites::Get(part.sprite);
            slots[i]->gameObject().SetLocalPosition({part.at.x, part.at.y, 0});
            slots[i]->gameObject().SetLocalRotationZ(part.rotation);
            slots[i]->sortingOrder = part.behind ? sortingOrder - 1 : sortingOrder;
        }
        // Applied at once, so that going from a look with 4 parts to one with 2 does not leave the
        // old third and fourth showing until the next frame.
        Update();
    }
    // Follows the body's enabled flag each frame, so whoever hides or shows the body need not know
    // about the decorations.
    void Update() override {
        const bool bodyShown = body->Enabled();
        // Nothing but this turns the slots on or off: while the body and the look stay as they
        // were, the slots are still as they were set.
        if (shown && shown->body == bodyShown && shown->worn == worn) return;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            // With 3 parts worn and the body shown, slots 0 to 2 are on and 3 to 7 off; with the
            // body hidden all are off.
            const bool show = bodyShown && i < worn;
            if (slots[i]->Enabled() != show) slots[i]->SetEnabled(show);
        }
        shown = Shown{bodyShown, worn};
    }

private:
    // The look's parts fill the first slots.
    std::size_t worn = 0;
    // The two inputs that decide which slots are on. A new look with the same number of parts
    // needs no pass, since only sprites and places differ.
    struct Shown {
        bool body;
        std::size_t worn;
    };
    // What the slots were last set for; none before the first pass.
    std::optional<Shown> shown;
};

// Animator state name for a form, such as "Auto3" for AutoID 3. It is not the sprite name, which
// for that form is "AutoRocket".
std::string LookState(int autoId) {
    return "Auto" + std::to_string(autoId);
}

// Returns the renderer so that callers can resize the sprite or hide it after it is added.
Engine::SpriteRenderer* AddSprite(GameObject& object, const char* sprite, int sortingOrder) {
    auto* renderer = object.AddComponent<Engine::SpriteRenderer>(Engine::Sprites::Get(sprite));
    renderer->sortingLayerName = kSortingLayer;
    renderer->sortingOrder = sortingOrder;
    return renderer;
}

// The auto's own controller: one state per form that puts on the form's look, and the bird's flap.
void BuildAutoLooks(Engine::Animator& animator, AutoLook& looks) {
    // The returned action keeps a reference to the looks and the bare name pointer, so names
    // passed here must outlive the animator; string literals do.
    auto wear = [&looks](const char* look) { return [&looks, look] { looks.Wear(look); }; };
    for (int id = 1; id <= kFormCount; ++id) {
        animator.AddState(LookState(id), 1, true);
        // AutoID counts from 1 and the array from 0: AutoID 4 takes kLooks[3], "AutoJet".
        animator.AddMarkedPoint(LookState(id), 0, wear(kLooks[static_cast<std::size_t>(id - 1)]));
    }
    animator.AddState("BirdFlap", 0.25f);
    animator.AddMarkedPoint("BirdFlap", 0, wear("AutoBirdFlap"));

    using Mode = Engine::Animator::Condition::Mode;
    // Back to the normal auto at power-down, whatever is playing.
    animator.AddTransition({.from = "", .to = LookState(1), .conditions = {{"Reset", Mode::If, 0}}});
    // Only the bird flaps; a flap asked for as the form ends is dropped once the normal auto is back.
    animator.AddTransition({.from = "",
                            .to = "BirdFlap",
                            .conditions = {{"BirdJump", Mode::If, 0}, {"AutoID", Mode::Equals, 2}}});
    const Engine::Animator::ParameterId birdJump = animator.ParameterIdOf("BirdJump");
    animator.AddMarkedPoint(LookState(1), 0, [&animator, birdJump] { animator.ResetTrigger(birdJump); });
    // Going back through the bird's own state is what restores the wings: its mark at time 0 wears
    // "AutoBird" over the flap look.
    animator.AddTransition({.from = "BirdFlap", .to = LookState(2), .conditions = {}, .atEnd = true});
    // A form's look follows AutoID; a flap is left to finish unless the form changed meanwhile.
    for (int to = 1; to <= kFormCount; ++to) {
        // Each pair of different forms gets its own transition, 8 times 7 or 56 in all. One
        // transition from any state would also match during a flap and cut it short.
        for (int from = 1; from <= kFormCount; ++from)
            if (from != to)
                animator.AddTransition({.from = LookState(from),
                                        .to = LookState(to),
                                        .conditions = {{"AutoID", Mode::Equals, to}}});
        // The bird is left out because AutoID is still 2 during a normal flap, so the condition
        // would hold from the start and end the flap before its 0.25 seconds.
        if (to != 2)
            animator.AddTransition(
                {.from = "BirdFlap", .to = LookState(to), .conditions = {{"AutoID", Mode::Equals, to}}});
    }
}

// The effect over the auto: "Transformation" (its end reassembles the auto) and "Blast".
void BuildTransformationEffect(Engine::Animator& animator, Engine::SpriteRenderer& renderer, Player& player,
                               const PlayerTunables& t) {
    GameObject& effect = renderer.gameObject();
    // Resets the scale as well as the sprite, because the swell marks leave the last scale in
    // place: a blast would otherwise start at the 1.15 of an earlier puff.
    auto show = [&renderer, &effect](const char* look) {
        return [&renderer, &effect, look] {
            renderer.sprite = Engine::Sprites::Get(look);
            effect.SetLocalScale({1, 1, 1});
            renderer.SetEnabled(true);
        };
    };
    auto hide = [&renderer] { renderer.SetEnabled(false); };
    auto swell = [&effect](float s) { return [&effect, s] { effect.SetLocalScale({s, s, 1}); }; };

    animator.AddState("Idle", 1, true);
    // Hides the effect on entering Idle too, so the renderer ends up off even if an effect was
    // left before its last mark.
    animator.AddMarkedPoint("Idle", 0, hide);

    // Marks are fractions of the length, so the pulses keep their rhythm when the tunable changes:
    // 0.8 seconds puts them at 0.2, 0.4 and 0.6, and the end at 0.8.
    const float T = t.transformationSeconds;
    animator.AddState("Transformation", T);
    animator.AddMarkedPoint("Transformation", 0, show("TransformationPuff"));
    animator.AddMarkedPoint("Transformation", T * 0.25f, swell(1.25f));
    animator.AddMarkedPoint("Transformation", T * 0.5f, swell(0.9f));
    animator.AddMarkedPoint("Transformation", T * 0.75f, swell(1.15f));
    // The puff is hidden before the auto is put back together. The player is held by reference, so
    // it has to live as long as this animator.
    animator.AddMarkedPoint("Transformation", T, [hide, &player] {
        hide();
        player.AssembleAuto();
    });

    const float B = t.blastSeconds;
    animator.AddState("Blast", B);
    animator.AddMarkedPoint("Blast", 0, show("PowerDownBlast"));
    animator.AddMarkedPoint("Blast", B * 0.5f, swell(1.4f));
    animator.AddMarkedPoint("Blast", B, hide);

    // Only the ways back to Idle are set up here; no transition in this function leads into either
    // effect.
    animator.AddTransition({.from = "Transformation", .to = "Idle", .conditions = {}, .atEnd = true});
    animator.AddTransition({.from = "Blast", .to = "Idle", .conditions = {}, .atEnd = true});
}

Engine::ParticleSystem* BuildSparkSmoke(GameObject& parent) {
    GameObject* object = Engine::CreateObject("SparkSmoke", &parent);
    object->SetLocalPosition({1.1f, -0.8f, 0});
    auto* sparks = object->AddComponent<Engine::ParticleSystem>();
    auto& s = sparks->settings;
    s.emissionRate = 45;
    s.lifetime = 0.35f;
    s.lifetimeRandomness = 0.4f;
    s.startSpeed = 4;
    s.startSpeedRandomness = 0.5f;
    s.direction = 155;
    s.spread = 40;
    s.startSize = 0.16f;
    s.endSize = 0.04f;
    s.startColor = {1, 0.75f, 0.1f, 1};
    s.endColor = {0.9f, 0.2f, 0.05f, 0};
    s.gravity = {0, -12};
    s.maxParticles = 60;
    s.looping = true;
    // Waking the auto must not start the sparks. The system loops, so once started it does not end
    // by its own duration.
    s.playOnAwake = false;
    sparks->sortingLayerName = kSortingLayer;
    return sparks;
}

Engine::ParticleSystem* BuildCrashSmoke(GameObject& parent) {
    GameObject* object = Engine::CreateObject("CrashSmoke", &parent);
    auto* smoke = object->AddComponent<Engine::ParticleSystem>();
    auto& s = smoke->settings;
    s.emissionRate = 30;
    s.lifetime = 1.4f;
    s.lifetimeRandomness = 0.3f;
    s.startSpeed = 1.6f;
    s.startSpeedRandomness = 0.5f;
    s.direction = 100;
    s.spread = 60;
    s.shapeRadius = 0.3f;
    s.startSize = 0.4f;
    s.endSize = 1.3f;
    s.startColor = {0.22f, 0.22f, 0.22f, 0.9f};
    s.endColor = {0.55f, 0.55f, 0.55f, 0};
    s.maxParticles = 80;
    s.looping = false;
    s.duration = 2.5f;
    // It starts when the wreck appears.
    s.playOnAwake = true;
    smoke->sortingLayerName = kSortingLayer;
    return smoke;
}

// The wreck: pieces that fly off at the crash, the first trailing the crash smoke.
GameObject* BuildDestroyedParts(GameObject& parent, const PlayerTunables& t,
                                Engine::ParticleSystem*& crashSmoke) {
    GameObject* group = Engine::CreateObject("DestroyedParts", &parent);
    struct Piece {
        const char* name;
        const char* sprite;
        Vector3 at;
        Vector2 size;
    };
    const std::array<Piece, 4> pieces{{
        {"Chassis", "AutoDebrisBody", {0, -0.2f, 0}, {1.2f, 0.5f}},
        {"Roof", "AutoDebrisRoof", {-0.3f, 0.5f, 0}, {1.0f, 0.3f}},
        {"FrontWheel", "AutoDebrisWheel", {0.8f, -0.5f, 0}, {0.5f, 0.5f}},
        {"RearWheel", "AutoDebrisWheel", {-0.8f, -0.5f, 0}, {0.5f, 0.5f}},
    }};
    for (const Piece& p : pieces) {
        GameObject* piece = Engine::CreateObject(p.name, group);
        piece->SetLocalPosition(p.at);
        AddSprite(*piece, p.sprite, ToInt(SortingOrderID::Player));
        auto* body = piece->AddComponent<Engine::Rigidbody2D>();
        body->SetMass(t.debrisMass);
        body->SetGravityScale(1);
        // Pieces may tumble, unlike the auto, whose own body has its rotation frozen.
        body->freezeRotation = false;
        piece->AddComponent<Engine::BoxCollider2D>()->size = p.size;
    }
    // Child 0 is the chassis because pieces are created in array order. Putting another piece
    // first would move the smoke to it.
    crashSmoke = BuildCrashSmoke(*group->Child(0));
    // Keeps the pieces still and the smoke unstarted until the group is activated, which is the
    // moment its playOnAwake waits for.
    group->SetActive(false);
    return group;
}

GadgetBar* BuildGadgetBar(const PlayerTunables& t) {
    GameObject* bar = Engine::CreateObject("GadgetBar");
    bar->SetPosition({t.gadgetBarPosition.x, t.gadgetBarPosition.y, 0});
    Engine::SpriteRenderer* frame = AddSprite(*bar, "GadgetBarFrame", 30);
    // At least one segment, so the division below cannot be by zero when the setting is 0 or
    // negative.
    const int n = std::max(1, t.gadgetSegments);
    // Segments fill the frame from the left, with a small gap between them.
    const float inner = frame->sprite.size.x - 0.2f;
    // A frame 2.2 wide with 5 segments gives inner 2.0 and step 0.4: centres at -0.8, -0.4, 0, 0.4
    // and 0.8, each segment 0.32 wide.
    const float step = inner / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        GameObject* segment = Engine::CreateObject("Segment" + std::to_string(i), bar);
        segment->SetLocalPosition({-inner / 2 + step * (static_cast<float>(i) + 0.5f), 0, 0});
        Engine::SpriteRenderer* look = AddSprite(*segment, "GadgetBarSegment", 31);
        look->sprite.size.x = step - 0.08f;
    }
    auto* gadget = bar->AddComponent<GadgetBar>();
    gadget->maxReduceRate = t.maxReduceRate;
    bar->SetActive(false);
    return gadget;
}

// A trigger that rides on the auto: Box2D makes no contact between two kinematic bodies, so it is a
// weightless dynamic body.
Engine::Rigidbody2D* AddRidingBody(GameObject& object) {
    auto* body = object.AddComponent<Engine::Rigidbody2D>();
    body->SetGravityScale(0);
    return body;
}

GameObject* BuildCoinMagnet(GameObject& autoObject, const PlayerTunables& t) {
    GameObject* magnet = Engine::CreateObject("CoinMagnet");
    magnet->SetLayer(ToInt(LayerID::CoinMagnet));
    AddRidingBody(*magnet);
    auto* reach = magnet->AddComponent<Engine::CircleCollider2D>();
    reach->radius = t.magnetRadius;
    reach->isTrigger = true;
    Engine::SpriteRenderer* field = AddSprite(*magnet, "MagnetField", ToInt(SortingOrderID::Player) - 1);
    // The sprite is sized by diameter to match the trigger: a radius of 2.5 draws a field 5 by 5.
    field->sprite.size = {t.magnetRadius * 2, t.magnetRadius * 2};
    magnet->AddComponent<CoinMagnet>()->player = &autoObject;
    magnet->SetActive(false);
    return magnet;
}

GameObject* BuildHorn(GameObject& autoObject, const PlayerTunables& t) {
    GameObject* horn = Engine::CreateObject("Horn");
    horn->SetLayer(ToInt(LayerID::Horn));
    AddRidingBody(*horn);
    auto* reach = horn->AddComponent<Engine::BoxCollider2D>();
    reach->size = t.hornSize;
    reach->offset = t.hornOffset;
    reach->isTrigger = true;
    GameObject* wave = Engine::CreateObject("HornWave", horn);
    wave->SetLocalPosition({t.hornOffset.x, t.hornOffset.y, 0});
    // The wave shares the trigger's offset and size, so what is drawn is the area that reaches
    // obstacles. Change both together.
    AddSprite(*wave, "HornWave", ToInt(SortingOrderID::Player) - 1)->sprite.size = t.hornSize;
    horn->AddComponent<Horn>()->player = &autoObject;
    horn->SetActive(false);
    return horn;
}

// The magnet only reaches coins and the horn only road obstacles.
void SetTriggerLayers() {
    // Every layer from 0 to 31 is written, which replaces earlier settings for these two layers
    // and leaves one partner on for each.
    for (int layer = 0; layer < 32; ++layer) {
        Engine::Physics2D::SetLayerCollision(ToInt(LayerID::CoinMagnet), layer,
                                             layer == ToInt(LayerID::Coin));
        Engine::Physics2D::SetLayerCollision(ToInt(LayerID::Horn), layer, layer == ToInt(LayerID::Obstacle));
    }
}

}  // namespace

PlayerObjects BuildPlayer(GameObject& cameraObject, const PlayerTunables& t) {
    PlayerObjects built;
    const int order = ToInt(SortingOrderID::Player);

    // Built inactive so that, outside a scene build too, every setting is in place when it wakes.
    GameObject* autoObject = Engine::CreateObject("Auto");
    autoObject->SetActive(false);
    autoObject->SetLayer(ToInt(LayerID::Player));
    built.autoObject = autoObject;

    auto* body = autoObject->AddComponent<Engine::Rigidbody2D>();
    body->SetMass(t.mass);
    body->SetGravityScale(t.gravityScale);
    body->freezeRotation = true;
    std::vector<Engine::PolygonCollider2D*> shapes;
    // One collider per outline, in the order of the tunables; the player receives the same list
    // below.
    for (const auto& outline : t.collisionShapes) {
        auto* shape = autoObject->AddComponent<Engine::PolygonCollider2D>();
        shape->points = outline;
        shapes.push_back(shape);
    }
    // What is drawn hangs under a pivot at the wheels' bottom, so the auto bounces, tilts and
    // squashes there without moving its body or outlines.
    GameObject* visual = Engine::CreateObject("Visual", autoObject);
    visual->SetLocalPosition({0, kWheelBase, 0});
    GameObject* bodyLook = Engine::CreateObject("Body", visual);
    // Cancels the pivot's offset: -0.7 and +0.7 leave the body picture centred on the auto while
    // it turns and scales about the wheels.
    bodyLook->SetLocalPosition({0, -kWheelBase, 0});
    auto* looks = autoObject->AddComponent<AutoLook>();
    looks->body = AddSprite(*bodyLook, kLooks[0], order);
    looks->parts = t.lookParts;
    looks->sortingOrder = order;
    for (std::size_t i = 0; i < kLookSlots; ++i) {
        // Slots are children of the body picture, so part positions are relative to its centre and
        // follow its bounce and tilt.
        GameObject* slot = Engine::CreateObject("LookPart" + std::to_string(i), bodyLook);
        looks->slots.push_back(AddSprite(*slot, kLooks[0], order));
        // The sprite given above only fills the renderer. The slot stays off until a look with
        // enough parts is worn.
        looks->slots.back()->SetEnabled(false);
    }
    auto* lookAnimator = autoObject->AddComponent<Engine::Animator>();
    BuildAutoLooks(*lookAnimator, *looks);

    GameObject* shadow = Engine::CreateObject("AutoShadow", autoObject);
    shadow->SetLocalPosition({0, -0.8f, 0});
    // Hung on the auto and not on the pivot, so the shadow does not tilt or squash with the
    // picture.
    AddSprite(*shadow, "AutoShadow", order - 1);

    Engine::ParticleSystem* sparks = BuildSparkSmoke(*autoObject);
    Engine::ParticleSystem* crashSmoke = nullptr;
    GameObject* wreck = BuildDestroyedParts(*autoObject, t, crashSmoke);

    GameObject* effect = Engine::CreateObject("TransformationEffect", autoObject);
    Engine::SpriteRenderer* effectLook = AddSprite(*effect, "TransformationPuff", order + 1);
    effectLook->SetEnabled(false);
    auto* effectAnimator = effect->AddComponent<Engine::Animator>();

    auto* player = autoObject->AddComponent<Player>();
    autoObject->AddComponent<EngineSound>();
    player->jumpHeight = t.jumpHeight;
    player->autoShadow = shadow;
    player->sparkSmoke = sparks;
    player->crashSmoke = crashSmoke;
    player->destroyedParts = wreck;
    player->transformationAnimator = effectAnimator;
    player->collisionShapes = shapes;
    player->powerUpIndex = 0;
    player->playerState = Player::PlayerState::Idle;
    player->isGrounded = false;
    // Comes after the player is added, since the puff's last mark calls it.
    BuildTransformationEffect(*effectAnimator, *effectLook, *player, t);
    auto* motion = autoObject->AddComponent<AutoMotion>();
    motion->player = player;
    motion->visual = visual;
    // All eight slots are passed, whichever look is worn, so this has to follow the loop that
    // creates them.
    motion->wheels = looks->slots;

    built.player = player;
    built.transformationAnimator = effectAnimator;
    built.gadgetBar = BuildGadgetBar(t);
    built.coinMagnet = BuildCoinMagnet(*autoObject, t);
    built.horn = BuildHorn(*autoObject, t);
    // The helpers are built after the player, so their pointers are filled in here, still before
    // the auto wakes.
    player->gadgetBar = built.gadgetBar;
    player->coinMagnetCollider = built.coinMagnet;
    player->hornCollider = built.horn;

    built.cameraShake = cameraObject.AddComponent<CameraShake>();
    SetTriggerLayers();

    // Last on purpose: components that wake here find their pointers set and the layer pairs in
    // place. The wreck stays off through its own inactive flag.
    autoObject->SetActive(true);
    return built;
}

}  // namespace Calvora::Scenes
