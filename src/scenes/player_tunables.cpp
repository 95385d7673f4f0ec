/*
 * Builds a PlayerTunables value by laying the usable parts of player.json over built-in values.
 * LoadPlayerTunables reads the document and passes it to ReadPlayerTunables, which starts from
 * DefaultPlayerTunables and walks the sections in turn. Two grades of failure run through the
 * helpers: a bad pair refuses the document, while bad outlines and look parts are dropped with a
 * problem and reading goes on. Problems gather in the Document passed by reference, so the caller
 * asks it for them only after the reading is done.
 */
#include "scenes/player_tunables.h"

#include <utility>

#include "platform/json_reader.h"
#include "platform/log.h"
#include "platform/render.h"
#include "scenes/placed_part.h"

namespace Calvora::Scenes {

namespace {

using Engine::Vector2;
using Engine::Json::Document;
using Engine::Json::Node;
using Engine::Json::Range;

// Outlines the physics can take: convex polygons of 3 to 8 points, one per form and a few spare.
constexpr std::size_t kLeastShapes = 6;
constexpr std::size_t kMostShapes = 16;
// The message in ReadShapes spells out "3 to 8" as plain text, so it has to change together with
// this bound.
constexpr std::size_t kMostPoints = 8;
// The gadget bar is drawn as this many boxes at most.
constexpr int kMostSegments = 20;

// A setting given as [x, y]; `positive` asks both to be above 0.
void PairSetting(Document& file, const Node& node, Vector2& out, bool positive = false) {
    if (!node.Present()) return;
    // Positions and offsets take the open range because they may be negative, as the built-in bar
    // position of x = -4 is. With positive set, a horn size of [9, 0] refuses the file.
    const Range range = positive ? Range::Positive() : Range{};
    if (auto pair = node.Floats(2, 2, range))
        out = {(*pair)[0], (*pair)[1]};
    else
        file.Refuse(pair.error());
}

// All or nothing: the table is built in a local and moved into shapes only after the last point is
// read, so a bad point in the fifth outline leaves the built-in table whole. Skipping just the bad
// outline would shift the later ones to the wrong form index.
void ReadShapes(Document& file, const Node& list, std::vector<std::vector<Vector2>>& shapes) {
    if (!list.Present()) return;
    const char* kept = "; the built-in outlines are used";
    // Six is the least because forms use indices 0 to 5; a list of five would leave the last index
    // without an outline.
    if (!list.IsArray() || list.Size() < kLeastShapes || list.Size() > kMostShapes)
        return file.Drop(list.Problem("a list of " + std::to_string(kLeastShapes) + " to " +
                                      std::to_string(kMostShapes) + " outlines") +
                         kept);
    std::vector<std::vector<Vector2>> read;
    for (std::size_t i = 0; i < list.Size(); ++i) {
        const Node outline = list[i];
        if (!outline.IsArray() || outline.Size() < 3 || outline.Size() > kMostPoints)
            return file.Drop(outline.Problem("an outline of 3 to 8 [x, y] points") + kept);
        std::vector<Vector2> points;
        for (std::size_t p = 0; p < outline.Size(); ++p) {
            auto point = outline[p].Floats(2, 2);
            if (!point) return file.Drop(point.error() + kept);
            points.push_back({(*point)[0], (*point)[1]});
        }
        read.push_back(std::move(points));
    }
    shapes = std::move(read);
}

// A fault costs as little as possible: a bad part loses that part, a value that is no list loses
// that look, and only a value that is no object loses the whole table.
void ReadLooks(Document& file, const Node& looks, std::map<std::string, std::vector<LookPart>>& out) {
    if (!looks.Present()) return;
    if (!looks.IsObject())
        return file.Drop(looks.Problem("an object of looks by sprite name") + "; the looks are plain");
    for (const std::string& name : looks.Keys()) {
        const Node parts = looks[name];
        if (!parts.IsArray()) {
            file.Drop(parts.Problem("a list of parts") + "; that look is plain");
            continue;
        }
        std::vector<LookPart> read;
        for (std::size_t i = 0; i < parts.Size(); ++i) {
            const Node p = parts[i];
            Engine::Result<PlacedPart> placed = ReadPlacedPart(p);
            if (!placed) {
                file.Drop(placed.error() + "; that part is left out");
                continue;
            }
            // The sprite name is moved out of placed here, so from this point it must be read from
            // part.
            LookPart part{std::move(placed->sprite), placed->at, placed->rotation};
            // An absent member leaves the part in front of the body. A present one that is not a
            // boolean drops the whole part, so it is never drawn on the wrong side.
            if (p["behind"].Present()) {
                auto behind = p["behind"].Boolean();
                if (!behind) {
                    file.Drop(behind.error() + "; that part is left out");
                    continue;
                }
                part.behind = *behind;
            }
            read.push_back(std::move(part));
        }
        // Stored even when every part was dropped: the look then has an entry with an empty list
        // and is drawn as its body alone.
        out[name] = std::move(read);
    }
}

}  // namespace

PlayerTunables DefaultPlayerTunables() {
    PlayerTunables t;
    // Points run counter-clockwise with y up, as in the other outlines below. This one is 2 units
    // wide and 1.4 high.
    const std::vector<Vector2> normal{{-1.0f, -0.7f}, {1.0f, -0.7f}, {1.0f, 0.3f},
                                      {0.6f, 0.7f},   {-0.9f, 0.7f}, {-1.0f, 0.5f}};
    // The place in this list is the form index, so entries can't be reordered or removed. The
    // normal outline is repeated at index 4 to fill that slot and keep the last one at index 5.
    t.collisionShapes = {
        normal,
        {{-1.2f, -0.5f}, {1.1f, -0.5f}, {1.3f, 0.1f}, {0.5f, 0.6f}, {-0.8f, 0.6f}, {-1.3f, 0.1f}},
        {{-1.3f, -0.45f}, {1.0f, -0.45f}, {1.5f, 0.0f}, {1.0f, 0.45f}, {-1.3f, 0.45f}},
        {{-1.4f, -0.5f}, {1.1f, -0.5f}, {1.5f, 0.0f}, {1.0f, 0.5f}, {-1.4f, 0.6f}},
        normal,
        {{-1.1f, -0.7f}, {1.1f, -0.7f}, {1.1f, 0.4f}, {0.7f, 0.8f}, {-1.0f, 0.8f}, {-1.1f, 0.5f}},
    };
    return t;
}

PlayerTunables ReadPlayerTunables(Document& file) {
    PlayerTunables t = DefaultPlayerTunables();
    // A document refused before this point yields the built-in values alone. A refusal met further
    // down does not stop the reading, so one pass can report several problems.
    if (file.Refused()) return t;
    const Node doc = file.Root();
    const Range positive = Range::Positive();
    if (const Node body = doc["auto"]; file.Section(body)) {
        // The defaults already in t double as fallbacks: each call is given the field to
        // overwrite, and a section that is not read leaves its fields as they were.
        file.Setting(body["jumpHeight"], t.jumpHeight, Range::Between(1, 1000));
        file.Setting(body["mass"], t.mass, positive);
        file.Setting(body["gravityScale"], t.gravityScale, Range::AtLeast(0));
        file.Setting(body["debrisMass"], t.debrisMass, positive);
    }
    if (const Node effect = doc["transformation"]; file.Section(effect)) {
        file.Setting(effect["seconds"], t.transformationSeconds, positive);
        file.Setting(effect["blastSeconds"], t.blastSeconds, positive);
    }
    if (const Node bar = doc["gadgetBar"]; file.Section(bar)) {
        file.Setting(bar["maxReduceRate"], t.maxReduceRate, positive);
        file.Setting(bar["segments"], t.gadgetSegments, Range::Between(1, kMostSegments));
        PairSetting(file, bar["position"], t.gadgetBarPosition);
    }
    if (const Node magnet = doc["coinMagnet"]; file.Section(magnet))
        file.Setting(magnet["radius"], t.magnetRadius, positive);
    if (const Node horn = doc["horn"]; file.Section(horn)) {
        PairSetting(file, horn["size"], t.hornSize, true);
        PairSetting(file, horn["offset"], t.hornOffset);
    }
    ReadShapes(file, doc["collisionShapes"], t.collisionShapes);
    ReadLooks(file, doc["looks"], t.lookParts);
    Engine::Sprites::Load(doc["sprites"]);
    return t;
}

PlayerTunables LoadPlayerTunables(const std::string& assetsDir) {
    Document file = Document::Read(std::filesystem::path(assetsDir) / "player.json");
    PlayerTunables t = ReadPlayerTunables(file);
    // Runs after the reading, since ReadPlayerTunables adds its own problems to those from opening
    // the file.
    for (const std::string& problem : file.Problems()) Engine::Debug::LogError(problem);
    return t;
}

}  // namespace Calvora::Scenes
