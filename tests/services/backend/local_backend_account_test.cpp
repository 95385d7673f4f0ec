// Sign-in, sessions, profiles, display names and how answers are delivered.
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "platform/log.h"
#include "services/backend/backend_fixture.h"

namespace BackendTesting {
namespace {

using Calvora::Services::LocalBackend;

class LocalBackendAccount : public BackendTest {};

// The game signs in by device id, a development run by custom id; both behave alike.
enum class LoginWay { Device, Custom };

// Each TEST_P runs once per way. Login and Operation choose by the same parameter, so an error
// report is checked for the name of the request that was really sent.
class LocalBackendLogin : public BackendTest, public ::testing::WithParamInterface<LoginWay> {
protected:
    Answer<B::LoginResult> Login(const std::string& id, bool create) {
        if (GetParam() == LoginWay::Device)
            return Ask(&B::Client::LoginWithDeviceId, B::LoginWithDeviceIdRequest{id, create});
        return Ask(&B::Client::LoginWithCustomId, B::LoginWithCustomIdRequest{id, create});
    }
    std::string Operation() const {
        return GetParam() == LoginWay::Device ? "LoginWithDeviceId" : "LoginWithCustomId";
    }
};

INSTANTIATE_TEST_SUITE_P(Ways, LocalBackendLogin, ::testing::Values(LoginWay::Device, LoginWay::Custom),
                         [](const auto& test) {
                             // Ends the test names in Device or Custom instead of an index.
                             return test.param == LoginWay::Device ? "Device" : "Custom";
                         });

TEST_P(LocalBackendLogin, CreatesThePlayerOnceAndFindsItAgainAfterARestart) {
    // With create false an unknown id must fail and leave nothing behind: the next login still
    // reports a newly created player.
    auto unknown = Login("phone-1", false);
    ExpectError(unknown, B::ErrorCode::AccountNotFound, Operation());
    EXPECT_FALSE(client().IsLoggedIn());

    auto created = Login("phone-1", true);
    ASSERT_TRUE(created.Ok());
    EXPECT_TRUE(created.Value().newlyCreated);
    EXPECT_FALSE(created.Value().playerId.empty());
    EXPECT_FALSE(created.Value().sessionTicket.empty());
    EXPECT_TRUE(client().IsLoggedIn());

    // For a known id, create true is a plain sign-in: the player stays the same, but the session
    // gets a new ticket.
    auto again = Login("phone-1", true);
    ASSERT_TRUE(again.Ok());
    EXPECT_FALSE(again.Value().newlyCreated);
    EXPECT_EQ(again.Value().playerId, created.Value().playerId);
    EXPECT_NE(again.Value().sessionTicket, created.Value().sessionTicket);

    auto other = Login("phone-2", true);
    ASSERT_TRUE(other.Ok());
    EXPECT_NE(other.Value().playerId, created.Value().playerId);

    // The restart ends the session but keeps the data file. Signing in with create false then
    // shows that the player was read back and not made anew.
    RestartProcess();
    EXPECT_FALSE(client().IsLoggedIn());
    auto afterRestart = Login("phone-1", false);
    ASSERT_TRUE(afterRestart.Ok()) << afterRestart.error->report;
    EXPECT_EQ(afterRestart.Value().playerId, created.Value().playerId);
    EXPECT_FALSE(afterRestart.Value().newlyCreated);
}

TEST_P(LocalBackendLogin, RefusesEmptyAndOverlongIds) {
    // Lengths 0 and 257 are refused and 256 is accepted below, so the limit is inclusive. The
    // third id is only three characters long and is refused for its line break.
    for (const auto& id : {std::string(), std::string(257, 'x'), std::string("a\nb")}) {
        // Traces the length, since the id itself may be empty, very long or broken over two lines.
        SCOPED_TRACE(id.size());
        ExpectError(Login(id, true), B::ErrorCode::InvalidParameter, Operation());
    }
    EXPECT_TRUE(Login(std::string(256, 'x'), true).Ok());
}

TEST_F(LocalBackendAccount, DeviceAndCustomIdsAreSeparateAccounts) {
    auto device = Ask(&B::Client::LoginWithDeviceId, B::LoginWithDeviceIdRequest{"same", true});
    auto custom = Ask(&B::Client::LoginWithCustomId, B::LoginWithCustomIdRequest{"same", true});
    ASSERT_TRUE(device.Ok() && custom.Ok());
    // The same text gives two players, so the way of signing in is part of what identifies an
    // account.
    EXPECT_NE(device.Value().playerId, custom.Value().playerId);
}

TEST_F(LocalBackendAccount, DataFileIsPrivateAndHoldsNoLoginIdInClear) {
    // Ends the backend that the fixture's constructor started with explicit settings, so that the
    // next one runs on the defaults.
    Restart();
    LocalBackend::Install(runtime());  // the game's way: the runtime's data folder and the asset catalog
    client().SetTitleId(kTitle);
    ASSERT_TRUE(
        Ask(&B::Client::LoginWithDeviceId, B::LoginWithDeviceIdRequest{"device-id-in-clear", true}).Ok());

    const auto file = Config().dataDir / "backend.db";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask leaves only the permission bits. 0600 is read and write for the owner alone, and
    // 0700 on the folder also lets the owner enter it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(Config().dataDir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The raw bytes are searched, so the id would be found in whichever table of this file held it
    // as plain text.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("device-id-in-clear"), std::string::npos);
}

TEST_F(LocalBackendAccount, SessionTicketNeverReachesTheLog) {
    auto login = Ask(&B::Client::LoginWithDeviceId, B::LoginWithDeviceIdRequest{"phone", true});
    ASSERT_TRUE(login.Ok());
    Engine::LogCapture capture;
    // The ticket is logged on purpose. The line must still come through, exactly once, but without
    // the ticket in its text.
    Engine::Debug::Log("ticket " + login.Value().sessionTicket);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].text.find(login.Value().sessionTicket), std::string::npos);
}

TEST_F(LocalBackendAccount, AnswersComeInALaterFrameInTheOrderAsked) {
    std::vector<std::string> order;
    const auto note = [&](std::string what) {
        // The returned callback takes any result type, so one helper serves all three requests. It
        // keeps its own copy of the name, because the parameter is gone by the time the answer
        // comes.
        return [&order, what](const auto&) { order.push_back(what); };
    };
    const auto noteError = [&](std::string what) {
        return [&order, what](const B::BackendError&) { order.push_back(what + " failed"); };
    };

    // All three are sent before a frame runs. The last two need a session that does not exist yet,
    // so their success shows that requests are handled in order and that the session is checked
    // when a request is handled, not when it is sent.
    client().LoginWithCustomId({"player", true}, note("login"), noteError("login"));
    client().GetPlayerProfile({}, note("profile"), noteError("profile"));
    client().GetUserInventory({}, note("inventory"), noteError("inventory"));
    EXPECT_TRUE(order.empty()) << "answered inside the call";
    EXPECT_EQ(backend().PendingRequests(), 3u);

    ASSERT_TRUE(runtime().StepUntil([&] { return order.size() == 3; }, kAnswerFrames));
    EXPECT_EQ(order, (std::vector<std::string>{"login", "profile", "inventory"}));

    // A request made from inside an answer is answered in a later frame, not in the same one.
    std::int64_t innerFrame = -1;
    // Both frame numbers start at -1 for "not answered yet", which no real frame count equals. The
    // wait below ends when the inner one changes.
    std::int64_t outerFrame = -1;
    client().GetUserInventory(
        {},
        [&](const B::GetUserInventoryResult&) {
            outerFrame = runtime().frameCount();
            client().GetUserInventory(
                {}, [&](const B::GetUserInventoryResult&) { innerFrame = runtime().frameCount(); }, nullptr);
        },
        nullptr);
    ASSERT_TRUE(runtime().StepUntil([&] { return innerFrame >= 0; }, kAnswerFrames));
    EXPECT_GT(innerFrame, outerFrame);
}

TEST_F(LocalBackendAccount, SlowerAnswersStillArriveAndEmptyCallbacksAreSkipped) {
    // Long enough that one step brings no answer, yet inside the ten frames the test is willing to
    // wait.
    backend().SetLatencyFrames(4);
    bool answered = false;
    // Nobody hears of this login, but it must still take effect: the profile request behind it
    // needs the session it opens.
    client().LoginWithCustomId({"player", true}, nullptr, nullptr);  // both callbacks empty
    client().GetPlayerProfile(
        {}, [&](const B::GetPlayerProfileResult&) { answered = true; }, nullptr);
    runtime().Step();
    EXPECT_FALSE(answered);
    ASSERT_TRUE(runtime().StepUntil([&] { return answered; }, kAnswerFrames));
    EXPECT_TRUE(client().IsLoggedIn());
}

TEST_F(LocalBackendAccount, RequestsStillQueuedWhenTheProcessEndsAreNeverAnswered) {
    // Both callbacks set the flag, so a late error would count as an answer just as a result
    // would.
    auto answered = std::make_shared<bool>(false);
    client().LoginWithCustomId(
        {"player", true}, [answered](const B::LoginResult&) { *answered = true; },
        [answered](const B::BackendError&) { *answered = true; });
    RestartProcess();
    // The new runtime gets as many frames as Ask would wait, enough for a request carried over
    // from the old one to show itself.
    runtime().StepFrames(kAnswerFrames);
    EXPECT_FALSE(*answered);
}

TEST_F(LocalBackendAccount, EveryPlayerRequestNeedsASession) {
    using Request = std::function<std::optional<B::BackendError>()>;
    // Pairs each operation's name with a call that sends it and returns its error. The request and
    // result types differ, so the wrapper brings them all to one signature that the loop can run.
    const std::vector<std::pair<std::string, Request>> requests = {
        {"GetPlayerProfile",
         [&] { return Ask(&B::Client::GetPlayerProfile, B::GetPlayerProfileRequest{}).error; }},
        {"UpdateDisplayName",
         [&] { return Ask(&B::Client::UpdateDisplayName, B::UpdateDisplayNameRequest{"Name"}).error; }},
        {"GetPlayerStatistics",
         [&] { return Ask(&B::Client::GetPlayerStatistics, B::GetPlayerStatisticsRequest{}).error; }},
        {"UpdatePlayerStatistics",
         [&] {
             return Ask(&B::Client::UpdatePlayerStatistics,
                        B::UpdatePlayerStatisticsRequest{{{"PlayerHighScore", 1}}})
                 .error;
         }},
        {"GetLeaderboard",
         [&] {
             return Ask(&B::Client::GetLeaderboard, B::GetLeaderboardRequest{"PlayerHighScore", 0, 20}).error;
         }},
        {"GetCatalogItems",
         [&] { return Ask(&B::Client::GetCatalogItems, B::GetCatalogItemsRequest{}).error; }},
        {"GetUserInventory",
         [&] { return Ask(&B::Client::GetUserInventory, B::GetUserInventoryRequest{}).error; }},
        {"PurchaseItem",
         [&] {
             return Ask(&B::Client::PurchaseItem, B::PurchaseItemRequest{"", "removeads", 0, "DM"}).error;
         }},
        {"ConsumeItem",
         [&] {
             // No player exists, so nobody can own this item, yet the error must be about the
             // session: that check comes before the arguments are looked at.
             return Ask(&B::Client::ConsumeItem, B::ConsumeItemRequest{"X", 1}).error;
         }},
        {"ValidateStoreReceipt",
         [&] {
             return Ask(&B::Client::ValidateStoreReceipt,
                        B::ValidateStoreReceiptRequest{"USD", 99, "{}", "sig", ""})
                 .error;
         }},
    };
    for (const auto& [operation, request] : requests) {
        SCOPED_TRACE(operation);
        const auto error = request();
        ExpectError(error, B::ErrorCode::NotLoggedIn, operation);
        // A failed ASSERT inside ExpectError leaves only that function, so the loop gets here even
        // without an error and must not dereference an empty one.
        if (error) {
            EXPECT_EQ(error->message, "Not logged in");
        }
    }
}

TEST_F(LocalBackendAccount, RequestsWithoutATitleIdAreRefused) {
    // The fixture sets a title id whenever it starts the backend, so it has to be cleared to reach
    // this refusal.
    client().SetTitleId("");
    ExpectError(Ask(&B::Client::LoginWithDeviceId, B::LoginWithDeviceIdRequest{"phone", true}),
                B::ErrorCode::TitleIdNotSet, "LoginWithDeviceId");
    EXPECT_FALSE(client().IsLoggedIn());
    // Setting the id is enough to recover: the same client then accepts the same request without
    // being installed again.
    client().SetTitleId(kTitle);
    EXPECT_EQ(client().TitleId(), kTitle);
    EXPECT_TRUE(Ask(&B::Client::LoginWithDeviceId, B::LoginWithDeviceIdRequest{"phone", true}).Ok());
}

TEST_F(LocalBackendAccount, ProfileTellsWhenThePlayerWasCreatedAndLastSignedIn) {
    const std::string id = SignIn("player");
    // The backend's clock reads this field, so the second login happens an hour after the first.
    // The creation time stays at 1'700'000'000 and the last login becomes 1'700'003'600.
    now_ += 3600;
    ASSERT_TRUE(Ask(&B::Client::LoginWithCustomId, B::LoginWithCustomIdRequest{"player", false}).Ok());

    auto own = Ask(&B::Client::GetPlayerProfile, B::GetPlayerProfileRequest{});
    ASSERT_TRUE(own.Ok());
    EXPECT_EQ(own.Value().playerProfile.playerId, id);
    EXPECT_EQ(own.Value().playerProfile.displayName, "");
    EXPECT_EQ(own.Value().playerProfile.created, 1'700'000'000);
    EXPECT_EQ(own.Value().playerProfile.lastLogin, 1'700'003'600);

    // Naming the player's own id finds the same profile as the request without an id. An id that
    // no player has is an error, not an empty profile.
    auto byId = Ask(&B::Client::GetPlayerProfile, B::GetPlayerProfileRequest{id});
    ASSERT_TRUE(byId.Ok());
    EXPECT_EQ(byId.Value().playerProfile.playerId, id);

    ExpectError(Ask(&B::Client::GetPlayerProfile, B::GetPlayerProfileRequest{"NOBODY"}),
                B::ErrorCode::PlayerNotFound, "GetPlayerProfile");
}

TEST_F(LocalBackendAccount, DisplayNamesAreCheckedAndKept) {
    SignIn("player");
    struct Case {
        std::string name;
        bool accepted;
    };
    // Names have 3 to 25 characters: 2 and 26 are refused, 3 and 25 accepted. The two umlauts take
    // 4 bytes, so counting bytes would wrongly let them in, while the name of 12 + 1 + 12
    // characters takes 26 bytes and would wrongly be refused. A space is allowed inside a name but
    // not at either end.
    const std::vector<Case> cases = {
        {"Ab", false},
        {"Abc", true},
        {std::string(25, 'z'), true},
        {std::string(26, 'z'), false},
        {"Local Player", true},
        {" Padded", false},
        {"Padded ", false},
        {"Tab\there", false},
        {"\xC3\x84\xC3\x96", false},  // two letters in four bytes: too short
        {"\xC3\x9C"
         "ber Fahrer",
         true},  // counted in characters, not bytes
        {std::string(12, 'a') + "\xC3\xA9" + std::string(12, 'a'), true},
        {"Bad\xFF\xFEname", false},   // not UTF-8
        {"Over\xC0\xAFlong", false},  // an overlong encoding of '/'
    };
    // The last accepted name, empty at first. A refused one must leave it in the profile: after "
    // Padded" the profile still says "Local Player".
    std::string kept;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = Ask(&B::Client::UpdateDisplayName, B::UpdateDisplayNameRequest{c.name});
        if (c.accepted) {
            ASSERT_TRUE(answer.Ok()) << answer.error->report;
            EXPECT_EQ(answer.Value().displayName, c.name);
            kept = c.name;
        } else {
            ExpectError(answer, B::ErrorCode::InvalidDisplayName, "UpdateDisplayName");
        }
        auto profile = Ask(&B::Client::GetPlayerProfile, B::GetPlayerProfileRequest{});
        ASSERT_TRUE(profile.Ok());
        EXPECT_EQ(profile.Value().playerProfile.displayName, kept);
    }

    // The name must come from the data file now. The last one accepted holds a two-byte letter, so
    // this also checks that such text is stored unchanged.
    RestartProcess();
    SignIn("player");
    auto profile = Ask(&B::Client::GetPlayerProfile, B::GetPlayerProfileRequest{});
    ASSERT_TRUE(profile.Ok());
    EXPECT_EQ(profile.Value().playerProfile.displayName, kept);
}

TEST_F(LocalBackendAccount, TwoPlayersMayShareADisplayName) {
    SignIn("first");
    ASSERT_TRUE(Ask(&B::Client::UpdateDisplayName, B::UpdateDisplayNameRequest{"Same Name"}).Ok());
    // This replaces the session, so the update below is made for another player while the first
    // still holds the name.
    SignIn("second");
    EXPECT_TRUE(Ask(&B::Client::UpdateDisplayName, B::UpdateDisplayNameRequest{"Same Name"}).Ok());
}

TEST_F(LocalBackendAccount, InstallMakesOneDefaultClientThatEndsWithTheRuntime) {
    // Unlike RestartProcess, this starts no backend, so the new runtime has no default client
    // until Install is called.
    Restart();
    EXPECT_EQ(B::DefaultClient(), nullptr);
    auto& first = LocalBackend::Install(runtime());
    EXPECT_EQ(B::DefaultClient(), &first);
    // Installing again on the same runtime returns the existing client, so a reference taken
    // earlier stays valid.
    EXPECT_EQ(&LocalBackend::Install(runtime()), &first);
    EXPECT_TRUE(first.StorageUsable());
    EXPECT_TRUE(first.CatalogLoaded()) << "the asset catalog";
    // The client ends with its runtime, so the reference to it must not be used from here on.
    Restart();
    EXPECT_EQ(B::DefaultClient(), nullptr);
}

}  // namespace
}  // namespace BackendTesting
