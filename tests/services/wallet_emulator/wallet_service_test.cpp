// The service as a whole: starting and stopping, its files, persistence across restarts, and the
// local-play config.
#include "services/wallet_emulator/wallet_config.h"
#include "wallet/zinnets_config.h"
#include "wallet_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

namespace WalletTest {
namespace {

using Calvora::Services::LoadOrCreateLocalWalletConfig;
using Calvora::Services::LoadWalletConfig;
using Calvora::Services::WalletEmulator;
using Calvora::Services::WalletEmulatorSettings;

// The mask drops the file type bits and keeps the permissions: 0100600 becomes 0600. If stat
// fails, the failure is recorded and the zeroed struct gives 0.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

using WalletService = WalletFixture;

// WalletFixture does not start the wallet by itself, so each test here first adjusts the settings
// if it needs to and then calls StartWallet.
TEST_F(WalletService, AnnouncesItsAddresses) {
    StartWallet();
    EXPECT_TRUE(Wallet().IsRunning());
    EXPECT_GT(Wallet().Port(), 0);
    EXPECT_EQ(Wallet().BaseUrl(), "http://127.0.0.1:" + std::to_string(Wallet().Port()));
    EXPECT_EQ(Wallet().ApiUrl(), Wallet().BaseUrl() + "/v1");
    // The settings hold only the package identifier, "com.calvora.trundlo"; the scheme is expected
    // to be that with "://" added.
    EXPECT_EQ(Wallet().UrlScheme(), kScheme);
    // Stopping twice must do no harm. TearDown stops the same emulator once more after this.
    Wallet().Stop();
    Wallet().Stop();
    EXPECT_FALSE(Wallet().IsRunning());
    EXPECT_EQ(Wallet().BaseUrl(), "");
}

TEST_F(WalletService, RefusesIncompleteSettings) {
    // Each entry breaks one value of otherwise complete settings. The lambdas capture nothing, so
    // they convert to plain function pointers. Port 70000 lies above 65535, the highest TCP port.
    const struct {
        const char* name;
        void (*spoil)(WalletEmulatorSettings&);
    } cases[] = {
        {"no data folder", [](WalletEmulatorSettings& s) { s.dataFolder.clear(); }},
        {"no client id", [](WalletEmulatorSettings& s) { s.clientId.clear(); }},
        {"no client secret", [](WalletEmulatorSettings& s) { s.clientSecret.clear(); }},
        {"no server token", [](WalletEmulatorSettings& s) { s.serverApiToken.clear(); }},
        {"bad game address", [](WalletEmulatorSettings& s) { s.gameAccountAddress = "0x1234"; }},
        {"bad package id", [](WalletEmulatorSettings& s) { s.packageIdentifier = "com.calvora/trundlo"; }},
        {"negative grant", [](WalletEmulatorSettings& s) { s.guestGrant = -1; }},
        {"bad port", [](WalletEmulatorSettings& s) { s.port = 70000; }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row keeps one row's damage out of the next.
        WalletEmulatorSettings spoiled = settings;
        c.spoil(spoiled);
        // The emulator is made directly, because StartWallet would report the expected failure to
        // start as a failed test.
        WalletEmulator wallet(spoiled);
        EXPECT_FALSE(wallet.Start()) << c.name;
        EXPECT_FALSE(wallet.LastError().empty()) << c.name;
        EXPECT_FALSE(wallet.IsRunning()) << c.name;
    }
}

TEST_F(WalletService, RefusesABusyPort) {
    StartWallet();
    WalletEmulatorSettings second = settings;
    // A folder of its own leaves the port as the only thing the two emulators compete for.
    second.dataFolder = folder / "second";
    second.port = Wallet().Port();
    WalletEmulator other(second);
    EXPECT_FALSE(other.Start());
    EXPECT_FALSE(other.LastError().empty());
}

TEST_F(WalletService, KeepsItsFilesPrivate) {
    // Two levels are missing here, so the test also sees the mode given to the parent folder that
    // had to be created on the way.
    settings.dataFolder = folder / "nested" / "wallet";
    StartWallet();
    EXPECT_EQ(ModeOf(folder / "nested"), 0700u);
    EXPECT_EQ(ModeOf(settings.dataFolder), 0700u);
    EXPECT_EQ(ModeOf(settings.dataFolder / "wallet.db"), 0600u);
}

TEST_F(WalletService, LeavesTheModeOfAnExistingFolderAlone) {
    // The folder is made before the start and then gets its mode from chmod, which the umask does
    // not narrow. Its 0755 has to stay, while the database inside is still readable by its owner
    // alone.
    std::filesystem::create_directory(settings.dataFolder);
    ::chmod(settings.dataFolder.c_str(), 0755);
    StartWallet();
    EXPECT_EQ(ModeOf(settings.dataFolder), 0755u);
    EXPECT_EQ(ModeOf(settings.dataFolder / "wallet.db"), 0600u);
}

// Puts one of each kind of record into the ledger before the restart: a payment, an award, an open
// request, a reward and the tokens of both users. Afterwards each is looked up again through a new
// emulator on the same folder.
TEST_F(WalletService, LedgerSurvivesARestart) {
    StartWallet();
    const json user = LoginRegisteredUser();
    const json guest = NewGuest();
    const std::string userAddress = FirstAddress(user["access_token"]);
    const std::string guestAddress = FirstAddress(guest["access_token"]);
    const std::string request = CreateRequest(user["access_token"], 70)["id"];
    // The server token settles the request without the confirmation page, which moves 70 from the
    // user to the game.
    ASSERT_EQ(Post("/v1/requests/" + request + "/autoApprove",
                   json{{"clientId", kClientId},
                        {"userId", UserIdOf(user["access_token"])},
                        {"address", userAddress}}
                       .dump(),
                   Bearer(kServerToken))
                  .status,
              200);
    ASSERT_EQ(Post("/v1/accounts/" + std::string(kGameAccount) + "/transfer",
                   json{{"amount", 30}, {"user", guest["userId"]}}.dump(), kServerToken)
                  .status,
              200);
    // Nobody approves this one, so its 5 appears in no balance below.
    const std::string pending = CreateRequest(user["access_token"], 5)["id"];
    // Called on the emulator object and not over HTTP. The reward is kept apart from the balance,
    // so the guest's 530 below does not include these 9.
    ASSERT_TRUE(Wallet().AddReward(guestAddress, 9));
    StopWallet();

    // A changed starting balance must not refund the game's existing account.
    settings.gameAccountStartingBalance = 99;
    StartWallet();
    // The user has 500 - 70 = 430, the guest 500 + 30 = 530 and the game 10'000 + 70 - 30 =
    // 10'040.
    EXPECT_EQ(BalanceOf(userAddress), 430);
    EXPECT_EQ(BalanceOf(guestAddress), 530);
    EXPECT_EQ(BalanceOf(kGameAccount), 10'040);
    EXPECT_EQ(Get("/v1/accounts/" + guestAddress + "/rewards").Json()["rewardAmount"], 9);
    // These tokens were issued before the restart. The emulator's clock stands still at `now`, so
    // none of them can have expired in between.
    EXPECT_EQ(Get("/v1/me", Bearer(user["access_token"])).status, 200);
    EXPECT_EQ(Get("/v1/me", Bearer(guest["access_token"])).status, 200);
    const Reply refreshed = PostJson("/v1/oauth/token", {{"grant_type", "refresh_token"},
                                                         {"refresh_token", user["refresh_token"]},
                                                         {"client_id", kClientId},
                                                         {"client_secret", kClientSecret}});
    EXPECT_EQ(refreshed.status, 200);
    const Reply page = Get(RequestPagePath(pending));
    ASSERT_EQ(page.status, 200);
    // The open request must still offer its approval form, so it has survived as one that can be
    // paid.
    EXPECT_TRUE(FindForm(page.body, "/requests/" + pending + "/approve"));
}

// Clients that send one header line every 2 s: each is dropped at its first silent second, and
// they hold no more than a few of the many workers, so a normal request is answered meanwhile.
TEST_F(WalletService, SlowHeaderClientsDoNotHoldUpOthers) {
    StartWallet();
    // The sockets are collected so that the thread can keep feeding them and the test can close
    // them at the end.
    std::vector<int> slow;
    for (int i = 0; i < 30; ++i) {
        const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(Wallet().Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The blank line that ends the headers is left out on purpose, so the server has to go on
        // waiting for more.
        const std::string start = "GET /v1/me HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
        // and end the whole test program.
        ASSERT_EQ(::send(sock, start.data(), start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(start.size()));
        slow.push_back(sock);
    }
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        while (!stop) {
            // MSG_DONTWAIT keeps one full send buffer from holding up the other sockets. The
            // result is ignored, since the server is expected to have dropped some of them; 11 is
            // the length of the line.
            for (int sock : slow) (void)::send(sock, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
            // 20 waits of 100 ms make the 2 s between lines, and checking `stop` at each one lets
            // the thread end within about 100 ms.
            for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // While they keep trickling, a normal request is answered (it takes milliseconds; the client's
    // limit is generous for a loaded machine). Were the workers held, it would wait for as long as
    // the trickle goes on, and time out.
    httplib::Client quick("127.0.0.1", Wallet().Port());
    quick.set_connection_timeout(10);
    quick.set_read_timeout(10);
    const auto reply = quick.Get("/v1/accounts/" + std::string(kGameAccount) + "/balance");
    // The thread is stopped and joined before any ASSERT can leave the test, because destroying a
    // thread that is still joinable ends the program. The join also has to come before the sockets
    // it writes to are closed.
    stop = true;
    trickle.join();
    for (int sock : slow) ::close(sock);
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 200);
}

// Only the first of these tests starts the wallet; the others just need the temp folder and the
// settings.
class LocalConfig : public WalletFixture {};

// Passes when the settings were loaded, else says why not.
testing::AssertionResult Loaded(const Engine::Status& status) {
    if (status) return testing::AssertionSuccess();
    return testing::AssertionFailure() << status.error();
}

TEST_F(LocalConfig, IsGeneratedOncePrivatelyAndServes) {
    WalletEmulatorSettings first;
    // The data folder does not exist yet, so this call has to create both the folder and the file,
    // and the modes checked below are the ones it chose.
    ASSERT_TRUE(Loaded(LoadOrCreateLocalWalletConfig(settings.dataFolder, first)));
    const auto file = settings.dataFolder / Calvora::Services::kLocalWalletConfigName;
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(settings.dataFolder), 0700u);
    EXPECT_FALSE(first.clientId.empty());
    EXPECT_GE(first.clientSecret.size(), 32u);
    EXPECT_GE(first.serverApiToken.size(), 32u);
    // The client secret and the server token must be two separate values, as they open different
    // things: NewGuest, for one, is refused with the client secret.
    EXPECT_NE(first.clientSecret, first.serverApiToken);
    EXPECT_TRUE(std::regex_match(first.gameAccountAddress, std::regex("0x[0-9a-f]{40}")));

    // A new object starts from the defaults, so values equal to the first ones can only have come
    // from the stored file.
    WalletEmulatorSettings second;
    ASSERT_TRUE(Loaded(LoadOrCreateLocalWalletConfig(settings.dataFolder, second)));
    EXPECT_EQ(second.clientId, first.clientId);
    EXPECT_EQ(second.clientSecret, first.clientSecret);
    EXPECT_EQ(second.serverApiToken, first.serverApiToken);
    EXPECT_EQ(second.gameAccountAddress, first.gameAccountAddress);

    // Only the generated credentials and address are taken over; the fixture's folder, clock and
    // grant stay as they are.
    settings.clientId = first.clientId;
    settings.clientSecret = first.clientSecret;
    settings.serverApiToken = first.serverApiToken;
    settings.gameAccountAddress = first.gameAccountAddress;
    StartWallet();
    EXPECT_EQ(Post("/v1/new-guest", "{}", Bearer(first.serverApiToken)).status, 200);
}

TEST_F(LocalConfig, FileSetsTheAppAndOptionalValues) {
    const auto file = folder / "app.json";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before it is loaded.
    std::ofstream(file) << R"({"app_id": "a", "app_key": "k", "server_token": "s",
        "game_account_address": "0x00000000000000000000000000000000000000Bb", "app_name": "Demo",
        "package_identifier": "org.example.demo", "game_account_starting_balance": 7, "guest_grant": 3,
        "allow_auto_approval": false})";
    WalletEmulatorSettings loaded;
    // Loaded without a warnings list, which is optional, even though the file uses two old names.
    ASSERT_TRUE(Loaded(LoadWalletConfig(file, loaded)));
    EXPECT_EQ(loaded.clientId, "a");
    EXPECT_EQ(loaded.clientSecret, "k");
    EXPECT_EQ(loaded.serverApiToken, "s");
    // The capital B must come through: the address is kept as written, not turned into lower case.
    EXPECT_EQ(loaded.gameAccountAddress, "0x00000000000000000000000000000000000000Bb");
    EXPECT_EQ(loaded.appName, "Demo");
    EXPECT_EQ(loaded.packageIdentifier, "org.example.demo");
    EXPECT_EQ(loaded.gameAccountStartingBalance, 7);
    EXPECT_EQ(loaded.guestGrant, 3);
    EXPECT_FALSE(loaded.allowAutoApproval);
}

TEST_F(LocalConfig, OneFileServesTheServiceAndTheClient) {
    const auto file = folder / "wallet.json";
    // The file mixes keys for both readers. The service must not warn about the client's
    // "environment" and "addresses", and the client must accept the service's "guest_grant".
    std::ofstream(file) << R"({"environment": "production", "app_id": "a", "app_key": "k",
        "server_api_token": "s", "ethereum_address": "0x00000000000000000000000000000000000000Bb",
        "use_autoapproval": true, "guest_grant": 3, "app_name": "Demo",
        "addresses": {"production": {"site": "http://127.0.0.1:9", "api": "http://127.0.0.1:9/v1"}}})";
    ::chmod(file.c_str(), 0600);
    WalletEmulatorSettings service;
    std::vector<std::string> warnings;
    ASSERT_TRUE(Loaded(LoadWalletConfig(file, service, &warnings)));
    EXPECT_TRUE(warnings.empty());
    ZinnetsSDK::ZinnetsConfig client;
    const Engine::Status applied = client.ApplyFile(file);
    ASSERT_TRUE(applied) << applied.error();
    // The two results are compared with each other, because what counts is that the client and the
    // service agree on each shared value.
    EXPECT_EQ(client.APP_ID, service.clientId);
    EXPECT_EQ(client.APP_KEY, service.clientSecret);
    EXPECT_EQ(client.SERVER_API_TOKEN, service.serverApiToken);
    EXPECT_EQ(client.ETHEREUM_ADDRESS, service.gameAccountAddress);
    EXPECT_EQ(service.guestGrant, 3);

    // The generated local file has the same shape.
    WalletEmulatorSettings local;
    // The same list is passed again, so it must still be empty after both loads.
    ASSERT_TRUE(Loaded(LoadOrCreateLocalWalletConfig(settings.dataFolder, local, &warnings)));
    EXPECT_TRUE(warnings.empty());
    ZinnetsSDK::ZinnetsConfig localClient;
    const Engine::Status localApplied =
        localClient.ApplyFile(settings.dataFolder / Calvora::Services::kLocalWalletConfigName);
    ASSERT_TRUE(localApplied) << localApplied.error();
    EXPECT_EQ(localClient.SERVER_API_TOKEN, local.serverApiToken);
    EXPECT_EQ(localClient.ETHEREUM_ADDRESS, local.gameAccountAddress);
}

TEST_F(LocalConfig, TheOldNamesStillWorkWithAWarning) {
    const auto file = folder / "old.json";
    std::ofstream(file) << R"({"app_id": "a", "app_key": "k", "server_token": "s",
        "game_account_address": "0x00000000000000000000000000000000000000aa"})";
    WalletEmulatorSettings loaded;
    std::vector<std::string> warnings;
    ASSERT_TRUE(Loaded(LoadWalletConfig(file, loaded, &warnings)));
    EXPECT_EQ(loaded.serverApiToken, "s");
    EXPECT_EQ(loaded.gameAccountAddress, "0x00000000000000000000000000000000000000aa");
    // One warning is due for each old name, "server_token" and "game_account_address". The ASSERT
    // also guards the two indexed reads below.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("\"server_token\" is an old name; call it \"server_api_token\""),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("\"ethereum_address\""), std::string::npos) << warnings[1];

    // With both names, the new one wins and the old one is reported as ignored.
    std::ofstream(file, std::ios::trunc) << R"({"app_id": "a", "app_key": "k", "server_token": "old",
        "server_api_token": "new", "ethereum_address": "0x00000000000000000000000000000000000000aa"})";
    // Emptied by hand, so the count below covers the second load alone.
    warnings.clear();
    ASSERT_TRUE(Loaded(LoadWalletConfig(file, loaded, &warnings)));
    // `loaded` still holds "s" from the first file, so the load has to overwrite it, and with the
    // new name's value.
    EXPECT_EQ(loaded.serverApiToken, "new");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("ignored"), std::string::npos) << warnings[0];
}

TEST_F(LocalConfig, BadFilesAreRefusedAndChangeNothing) {
    // These are the two valid halves of a config. Joined in braces they would load, so each row
    // that uses them fails only because of the part it leaves out, adds or replaces.
    const std::string app = R"("app_id": "a", "app_key": "k", "server_token": "s")";
    const std::string address = R"("game_account_address": "0x00000000000000000000000000000000000000aa")";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not JSON", "{"},
        {"array", "[]"},
        {"no app id", R"({"app_key": "k", "server_token": "s", )" + address + "}"},
        {"no address", "{" + app + "}"},
        {"key not text", R"({"app_id": "a", "app_key": 5, "server_token": "s", )" + address + "}"},
        {"empty token", R"({"app_id": "a", "app_key": "k", "server_token": "", )" + address + "}"},
        {"bad address", "{" + app + R"(, "game_account_address": "0x12"})"},
        {"negative grant", "{" + app + ", " + address + R"(, "guest_grant": -1})"},
        {"auto-approval not boolean", "{" + app + ", " + address + R"(, "allow_auto_approval": "yes"})"},
    };
    for (const auto& c : cases) {
        const auto file = folder / "bad.json";
        std::ofstream(file, std::ios::trunc) << c.text;
        // Starting from the fixture's settings gives values that can be recognized afterwards.
        WalletEmulatorSettings loaded = settings;
        const Engine::Status refused = LoadWalletConfig(file, loaded);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_FALSE(refused.error().empty()) << c.name;
        // Several rows hold a good app_id, "a", and fail on another key, as the one with a grant
        // of -1 does. The old id must still be there, so nothing may be taken over until the whole
        // file has passed.
        EXPECT_EQ(loaded.clientId, kClientId) << c.name;
        EXPECT_EQ(loaded.guestGrant, 500) << c.name;
    }
    WalletEmulatorSettings loaded;
    // A missing file is an error here, whereas LoadOrCreateLocalWalletConfig would create one.
    EXPECT_FALSE(LoadWalletConfig(folder / "missing.json", loaded));
}

}  // namespace
}  // namespace WalletTest
