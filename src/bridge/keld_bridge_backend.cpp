// The bridge's backend account: sign-in, profile, the shared error report, the high-score
// submission at game over and the leaderboard.
#include <string>

#include "bridge/keld_bridge.h"
#include "flow/run_replay.h"

namespace Calvora {

namespace {
using namespace Engine::Backend;

// With a start position of 0, one request asks for ranks 0 to 19.
constexpr std::int32_t kLeaderboardRows = 20;
constexpr const char* kEditorUserId = "EditorUser";

// Builds the string on the first call and hands out a reference to it afterwards. The statistics
// check, the score update and the leaderboard request all take the name from here, so they stay on
// the same statistic.
const std::string& HighScoreName() {
    static const std::string name(kHighScoreStatistic);
    return name;
}

// Turns a missing client into an ordinary backend error, so callers can pass it to the handler
// that also receives failed requests.
BackendError NoBackend() {
    return {ErrorCode::ServiceUnavailable, "No game backend", "No game backend client is installed"};
}
}  // namespace

// Signs in with the device's identifier, and createAccount asks for a new account when that
// identifier has none. Success starts a chain in which each reply triggers the next request:
// profile, then catalog, then at startup the inventory.
void KeldBridge::VantaroSignInWithGoogle() {
    Client* backend = DefaultClient();
    if (!backend) return OnVantaroError(NoBackend());
    backend->LoginWithDeviceId({.deviceId = DeviceUniqueIdentifier(), .createAccount = true},
                               Bound([this](const LoginResult& r) { OnVantaroSignInSuccess(r); }),
                               Bound([this](const BackendError& e) { OnVantaroError(e); }));
}

// Uses one fixed custom id, so each run signs in to the same account; from the reply on, it
// follows the same path as the device sign-in.
void KeldBridge::AuthenticateEditor() {
    Client* backend = DefaultClient();
    if (!backend) return OnVantaroError(NoBackend());
    backend->LoginWithCustomId({.customId = kEditorUserId, .createAccount = true},
                               Bound([this](const LoginResult& r) { OnVantaroSignInSuccess(r); }),
                               Bound([this](const BackendError& e) { OnVantaroError(e); }));
}

void KeldBridge::OnVantaroSignInSuccess(const LoginResult& loginResult) {
    // Must be stored before GetPlayerProfile(), which sends this id in its request.
    vantaroId = loginResult.playerId;
    LogMessage("[Vantaro] Successful sign in", false);
    GetPlayerProfile();
}

void KeldBridge::GetPlayerProfile() {
    Client* backend = DefaultClient();
    if (!backend) return OnVantaroError(NoBackend());
    backend->GetPlayerProfile({.playerId = vantaroId},
                              Bound([this](const GetPlayerProfileResult& r) { GetPlayerProfileSuccess(r); }),
                              Bound([this](const BackendError& e) { OnVantaroError(e); }));
}

void KeldBridge::GetPlayerProfileSuccess(const GetPlayerProfileResult& result) {
    playerProfile = result.playerProfile;
    FetchCatalogItems();
}

// A failure ends the sign-in chain here, because only the success handlers start the next request.
void KeldBridge::OnVantaroError(const BackendError& error) {
    LogMessage("[Vantaro]: " + error.message, true);
    Engine::Debug::LogError(error.report);
}

// Does nothing for guests or without an instance. The score and its replay are stored first
// because the statistics reply, handled later in OnGetStatistics(), compares the one and submits
// both.
void KeldBridge::SetLeaderboardStats(std::int32_t playerHighScore) {
    if (!_instance || IsGuest()) return;
    _instance->highscore = playerHighScore;
    // Now, while the replay still ends at the frame that made this score.
    _instance->highscoreReplay = Trundlo::LastRunReplay();
    _instance->GetStatistics();
    Engine::Debug::Log("Saved Score " + std::to_string(_instance->savedScore));
}

// An error here is only logged, so neither the score check nor the leaderboard fetch follows it.
void KeldBridge::GetStatistics() {
    Client* backend = DefaultClient();
    if (!backend) return Engine::Debug::LogError(NoBackend().report);
    backend->GetPlayerStatistics({},
                                 Bound([this](const GetPlayerStatisticsResult& r) { OnGetStatistics(r); }),
                                 [](const BackendError& e) { Engine::Debug::LogError(e.report); });
}

void KeldBridge::OnGetStatistics(const GetPlayerStatisticsResult& result) {
    Engine::Debug::Log("Received the following Statistics:");
    for (const StatisticValue& statistic : result.statistics) {
        // A reply that lacks this statistic leaves savedScore at its previous value.
        if (statistic.statisticName == HighScoreName()) savedScore = statistic.value;
        Engine::Debug::Log("Statistic (" + statistic.statisticName + "): " + std::to_string(statistic.value));
    }
    // Runs after the whole loop, since the high-score statistic may come at any position in the
    // reply.
    CheckAndSetScoreInLeaderboard();
    GetLeaderboard();
}

void KeldBridge::CheckAndSetScoreInLeaderboard() {
    // Only a strictly higher score is sent: with 500 saved, 400 and 500 stop here and 501 goes on.
    if (savedScore >= highscore) return;
    Client* backend = DefaultClient();
    if (!backend) return Engine::Debug::LogError(NoBackend().report);
    // Score and replay travel in one request, so the backend can check one against the other; its
    // verdict only changes what is logged here.
    backend->UpdatePlayerStatistics(
        {.statistics = {{HighScoreName(), highscore}}, .runReplay = highscoreReplay},
        [](const UpdatePlayerStatisticsResult& r) {
            Engine::Debug::Log("User statistics updated");
            if (r.verified) Engine::Debug::Log("The score was verified by its replay");
        },
        [](const BackendError& e) { Engine::Debug::LogError(e.report); });
    // Without a wallet user there is no name to give; the statistic alone still counts.
    if (!currentUser) return;
    // Sent without waiting for the statistics reply, so either request can fail without stopping
    // the other.
    backend->UpdateDisplayName(
        {.displayName = currentUser->displayName},
        [](const UpdateDisplayNameResult& r) {
            Engine::Debug::Log("The player's display name is now: " + r.displayName);
        },
        [](const BackendError& e) { Engine::Debug::LogError(e.report); });
}

void KeldBridge::GetLeaderboard() {
    if (_instance) _instance->FetchLeaderboard();
}

void KeldBridge::FetchLeaderboard() {
    Client* backend = DefaultClient();
    if (!backend) return OnErrorLeaderBoard(NoBackend());
    backend->GetLeaderboard(
        {.statisticName = HighScoreName(), .startPosition = 0, .maxResultsCount = kLeaderboardRows},
        Bound([this](const LeaderboardReply& r) { OnGetLeaderBoard(r); }),
        Bound([this](const BackendError& e) { OnErrorLeaderBoard(e); }));
}

// Subscribers get the whole reply, even when it has no rows; the loop afterwards only logs.
void KeldBridge::OnGetLeaderBoard(const LeaderboardReply& result) {
    if (OnLeaderboardHandlerStatusChanged.HasSubscribers()) OnLeaderboardHandlerStatusChanged.Raise(result);
    for (const LeaderboardRow& row : result.leaderboard)
        Engine::Debug::Log(row.displayName + " : " + std::to_string(row.statValue));
}

void KeldBridge::OnErrorLeaderBoard(const BackendError& error) {
    Engine::Debug::Log(error.report);
}

}  // namespace Calvora
