/*
 * Samples where the auto stands every few frames and, when a run ends above the best score, writes
 * that track and the run's replay to the data folder. OnInput drives this each frame: it notices
 * new runs and scene loads, spawns the ghost, adds a point, then looks for a game over and hands
 * it to Keep. The track loaded at construction goes the other way: SpawnGhost builds a faded copy
 * of the auto, which GhostAuto then moves along it. Recording and playback both count frames from
 * the recorder's start of the run, which keeps them in step.
 */
#include "trundlo/best_run.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "flow/game_controller.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "player/player.h"
#include "runtime/files/private_files.h"
#include "screens/result_totals.h"
#include "trundlo/run_recorder.h"

namespace Calvora::App {

namespace {
// A point every few frames, enough for a smooth ghost; an hour of play fits without a reallocation.
constexpr int kEvery = 4;
// At 60 frames a second this is 216,000 / 4 = 54,000 points.
constexpr std::size_t kReservedPoints = 60 * 60 * 60 / kEvery;
// The frame of a game scene at which the ghost appears, its second.
constexpr int kGhostFrame = 2;
// How much of the auto shows through the ghost.
constexpr float kGhostAlpha = 0.35f;

// Follows the best run's track with copies of the auto's looks, faded; hidden past the track's end.
class GhostAuto final : public Engine::Component {
public:
    std::shared_ptr<const GhostTrack> track;
    // The frame count at which the run began; subtracting it turns the engine's count into the
    // track's frame.
    std::int64_t originFrame = 0;
    // The child that holds the copied parts. Only it is switched on and off, so the object
    // carrying this component stays active and can show it again.
    Engine::GameObject* look = nullptr;

    void Update() override {
        Engine::Vector2 at;
        const bool shown = track && track->At(Engine::Time::FrameCount() - originFrame, at);
        if (look && look->ActiveSelf() != shown) look->SetActive(shown);
        if (shown) gameObject().SetPosition({at.x, at.y, 0});
    }
};

// The ghost: each drawn part of the auto as it stands now, one sorting step behind it.
void SpawnGhost(const std::shared_ptr<const GhostTrack>& track, std::int64_t originFrame) {
    auto* player = Trundlo::Player::_instance;
    if (!player) return;
    Engine::GameObject& autoObject = player->gameObject();
    std::vector<Engine::SpriteRenderer*> parts;
    autoObject.GetComponentsInChildren(parts);
    Engine::GameObject* root = Engine::CreateObject("GhostAuto");
    Engine::GameObject* look = Engine::CreateObject("Look", root);
    const Engine::Vector3 origin = autoObject.Position();
    for (const Engine::SpriteRenderer* part : parts) {
        if (!part->Enabled() || part->sprite.shape == Engine::SpriteShape::None) continue;
        Engine::GameObject* copy = Engine::CreateObject("Part", look);
        const Engine::Vector3 at = part->gameObject().Position();
        // Offsets are taken from the auto's position, so moving the root alone places the whole
        // ghost; z is flattened to 0.
        copy->SetLocalPosition({at.x - origin.x, at.y - origin.y, 0});
        copy->SetLocalRotationZ(part->gameObject().RotationZ());
        // Root and look are left unscaled, so the part's world scale can serve as the copy's local
        // scale.
        copy->SetLocalScale(part->gameObject().LossyScale());
        auto* renderer = copy->AddComponent<Engine::SpriteRenderer>(part->sprite);
        renderer->sortingLayerName = part->sortingLayerName;
        renderer->sortingOrder = part->sortingOrder - 1;
        renderer->flipX = part->flipX;
        renderer->flipY = part->flipY;
        renderer->color = part->color;
        // Multiplied, not set, so a part that is already see-through stays fainter than the rest:
        // alpha 0.5 becomes 0.175.
        renderer->color.a *= kGhostAlpha;
    }
    auto* ghost = root->AddComponent<GhostAuto>();
    ghost->track = track;
    ghost->originFrame = originFrame;
    ghost->look = look;
    // Places the ghost at once, rather than leaving it at its creation position until its next
    // update.
    ghost->Update();
}

// A missing file is the normal case before any best run and gives null silently; an unreadable,
// oversized or undecodable one gives null with a warning, and play goes on without a ghost.
std::shared_ptr<const GhostTrack> LoadGhost(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return nullptr;
    const auto size = std::filesystem::file_size(file, ec);
    // Checked before reading, so an oversized file is never pulled into memory.
    if (ec || size > GhostTrack::kMaxBytes) {
        Engine::Debug::LogWarning("The best run's ghost is not shown: " + file.string() +
                                  " is unreadable or too large");
        return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto track = DecodeGhostTrack(text);
    if (!track) {
        Engine::Debug::LogWarning("The best run's ghost is not shown: " + file.string() + ": " +
                                  track.error());
        return nullptr;
    }
    return std::make_shared<const GhostTrack>(std::move(*track));
}
}  // namespace

BestRun::BestRun(Engine::Runtime& runtime, const RunRecorder& recorder, std::filesystem::path dataDir)
    : runtime_(runtime), recorder_(recorder), dataDir_(std::move(dataDir)) {
    // The only place ghost_ is set: Keep writes the file but leaves the loaded track as it is.
    if (!dataDir_.empty()) ghost_ = LoadGhost(dataDir_ / kGhostFile);
    track_.every = kEvery;
    track_.points.reserve(kReservedPoints);
    runtime_.AddSystem(this);
}

BestRun::~BestRun() {
    runtime_.RemoveSystem(this);
}

void BestRun::OnInput() {
    if (dataDir_.empty() || !recorder_.HasRun()) return;
    // A changed count means a new chain of runs: the track starts over and the score to beat is
    // read again. A scene load alone does not clear the points.
    if (recorder_.FreshRuns() != freshRunsSeen_) {
        freshRunsSeen_ = recorder_.FreshRuns();
        track_.points.clear();
        best_ = Engine::PlayerPrefs::GetInt(Trundlo::ResultTotals::kBestKey, 0);
    }
    if (const int loads = Engine::SceneManager::LoadCount(); loads != loadsSeen_) {
        loadsSeen_ = loads;
        overSeen_ = false;
        framesInScene_ = 0;
    }
    // Once the auto has put its look on (its first frame), the ghost wears a copy of it.
    if (++framesInScene_ == kGhostFrame && ghost_ && Engine::SceneManager::ActiveSceneName() == "Game")
        SpawnGhost(ghost_, recorder_.OriginFrame());
    // Where the auto stood at the end of the frame before this one.
    const std::int64_t frame = recorder_.RunFrame() - 1;
    // Point i must belong to frame i * 4, so a point is added only when exactly the earlier ones
    // are there: frame 8 needs two points already stored. If a sample is missed, later ones are
    // refused until a fresh run clears the track, rather than shifting it in time.
    if (auto* player = Trundlo::Player::_instance;
        player && frame >= 0 && frame % kEvery == 0 &&
        track_.points.size() == static_cast<std::size_t>(frame / kEvery)) {
        const Engine::Vector3 at = player->gameObject().Position();
        track_.points.push_back({at.x, at.y});
    }
    if (overSeen_ || !Trundlo::GameController::_instance ||
        Trundlo::GameController::CurrentGameState() != Trundlo::GameState::GameOver)
        return;
    // Set before the score is compared, so each scene load gets one attempt, even if writing
    // fails.
    overSeen_ = true;
    // An equal score does not replace the kept run.
    if (const int score = Trundlo::GameController::Score(); score > best_) Keep(score);
}

void BestRun::Keep(int score) {
    const std::string replay = Trundlo::Replay::Encode(recorder_.Current(recorder_.RunFrame() - 1));
    Engine::Status kept = Engine::PrivateFiles::Write(dataDir_ / kGhostFile, EncodeGhostTrack(track_));
    if (kept) kept = Engine::PrivateFiles::Write(dataDir_ / kReplayFile, replay);
    if (!kept) {
        Engine::Debug::LogWarning("The best run's replay is not kept: " + kept.error());
        return;
    }
    // Raised only once both files are written, so after a failure a later run in the chain is
    // still measured against the old best.
    best_ = score;
}

}  // namespace Calvora::App
