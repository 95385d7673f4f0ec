// The token store on real preferences, and the client's settings and addresses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "client_fixture.h"
#include "platform/prefs.h"
#include "wallet/constants.h"
#include "wallet/zinnets_init.h"
#include "wallet/zinnets_session.h"

namespace WalletClientTest {
namespace {

using ZinnetsSDK::ZinnetsSession;

class WalletSessionTest : public ClientTest {};

TEST_F(WalletSessionTest, ReportsWhatIsStored) {
    // The first three strings and flags describe one state of the store; access is the token that
    // AccessToken() should give for it.
    struct Case {
        const char* name;
        std::string refresh, guest;
        bool authorized, isGuest;
        std::string access;
    };
    // Either stored token makes the session authorized, but only the guest token also serves as
    // the access token. A refresh token alone gives an empty one, and an empty refresh token
    // counts as none.
    const Case cases[] = {
        {"fresh installation", "", "", false, false, ""},
        {"guest token only", "", "guest-tok-aa11", true, true, "guest-tok-aa11"},
        {"refresh token only", "refresh-tok-bb22", "", true, false, ""},
        {"empty refresh token", "", "", false, false, ""},
    };
    for (const Case& c : cases) {
        // Clears what the previous row stored, so the rows do not depend on their order.
        ZinnetsSession::Invalidate();
        // The last row really writes an empty string, whereas the first writes nothing. The row is
        // picked by name because its fields are otherwise the same.
        if (!c.refresh.empty() || std::string(c.name) == "empty refresh token") StoreRefreshToken(c.refresh);
        if (!c.guest.empty()) StoreGuest(c.guest, "firebase-cc33");
        const ZinnetsSession session;
        EXPECT_EQ(session.IsAuthorized(), c.authorized) << c.name;
        EXPECT_EQ(session.IsGuestSession(), c.isGuest) << c.name;
        EXPECT_EQ(session.DoesHaveRefreshToken(), !c.refresh.empty()) << c.name;
        EXPECT_EQ(session.AccessToken(), c.access) << c.name;
        // False even in the guest row, where AccessToken() returns the guest token. Code that asks
        // whether a token can be sent must not take one for the other.
        EXPECT_FALSE(session.DoesHaveAccessToken()) << c.name;
    }
}

TEST_F(WalletSessionTest, AccessTokenBelongsToOneSessionAndStoredTokensToAll) {
    // SetAccessToken() changes only this object, while SetRefreshToken() writes to the shared
    // store. A second session therefore reads the refresh token but has an empty access token, and
    // each new session has to obtain its own.
    ZinnetsSession first;
    first.SetAccessToken("access-tok-dd44");
    NoteCredential("access-tok-dd44");
    first.SetRefreshToken("refresh-tok-ee55");
    NoteCredential("refresh-tok-ee55");
    const ZinnetsSession second;
    EXPECT_EQ(second.RefreshToken(), "refresh-tok-ee55");
    EXPECT_EQ(second.AccessToken(), "");
    EXPECT_EQ(first.AccessToken(), "access-tok-dd44");
}

TEST_F(WalletSessionTest, InvalidateDeletesTheKeysWithoutASession) {
    StoreRefreshToken("refresh-tok-ff66");
    StoreGuest("guest-tok-gg77", "firebase-hh88");
    // Removes the two guest keys and leaves the refresh token. Signing up relies on this split,
    // since it drops the guest but goes on to store a registered user.
    ZinnetsSession().InvalidateGuestSession();
    EXPECT_FALSE(Engine::PlayerPrefs::HasKey(ZinnetsSDK::Constants::GUEST_TOKEN_KEY));
    EXPECT_FALSE(Engine::PlayerPrefs::HasKey(ZinnetsSDK::Constants::GUEST_FIREBASE_TOKEN));
    EXPECT_TRUE(Engine::PlayerPrefs::HasKey(ZinnetsSDK::Constants::REFRESH_TOKEN_KEY));
    // Static, so the store can be cleared without a session object; it removes the refresh token
    // that the call above left.
    ZinnetsSession::Invalidate();
    EXPECT_FALSE(Engine::PlayerPrefs::HasKey(ZinnetsSDK::Constants::REFRESH_TOKEN_KEY));
    EXPECT_FALSE(ZinnetsSession().IsAuthorized());
}

TEST_F(WalletSessionTest, TokensAreEncryptedAtRestInPrivateFilesAndSurviveARestart) {
    StoreRefreshToken("refresh-tok-ii99-plain");
    StoreGuest("guest-tok-jj00-plain", "firebase-kk11-plain");
    // Reading after a restart shows that the tokens came back from storage and were not merely
    // held in memory.
    Restart();
    EXPECT_EQ(ZinnetsSession().RefreshToken(), "refresh-tok-ii99-plain");
    EXPECT_EQ(ZinnetsSession().GuestFirebaseToken(), "firebase-kk11-plain");
    runtime_.reset();  // closes the database, so every byte is on disk

    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data_.Path() / "data")) {
        ++files;
        struct stat info {};
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        // The mask removes the file type bits and keeps the permissions; 0600 means that only the
        // owner can read or write the file.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The search uses the tokens without their "-plain" ending, so a token cut off near its
        // end would be found too.
        for (const char* token : {"refresh-tok-ii99", "guest-tok-jj00", "firebase-kk11"})
            EXPECT_EQ(bytes.find(token), std::string::npos) << token << " readable in " << entry.path();
    }
    // Guards against a loop that passes because it looked at no files.
    EXPECT_GE(files, 2);  // the preference file and its key
    // Puts back the runtime that was reset above, so the fixture ends the test with one as it
    // began.
    runtime_ = std::make_unique<Engine::Runtime>(Config());
}

TEST_F(WalletSessionTest, AddressesFollowTheEnvironment) {
    ZinnetsSDK::ZinnetsConfig config = ConfigFor("http://127.0.0.1:1");
    // The address list is indexed by environment: 0 is sandbox, 1 development and 2 production.
    // Different hosts in the entries make a mixed-up index visible.
    config.addresses[0] = {"https://sandbox.example", "https://api.sandbox.example/v1"};
    config.addresses[2] = {"https://wallet.example", "https://api.wallet.example/v1"};
    config.environment = ZinnetsSDK::Environment::sandbox;
    MakeClient(config);
    EXPECT_EQ(ZinnetsSDK::Zinnets::ZINNETS_URL(), "https://sandbox.example");
    EXPECT_EQ(ZinnetsSDK::Zinnets::API_URL(), "https://api.sandbox.example/v1");
    // The environment is looked up at the time of the call, so changing it takes effect without
    // creating a new client.
    ZinnetsSDK::ZinnetsInit::Instance->environment = ZinnetsSDK::Environment::production;
    EXPECT_EQ(ZinnetsSDK::Zinnets::API_URL(), "https://api.wallet.example/v1");
    // 7 lies outside the three entries. The lookups must check the range and give an empty
    // address, because indexing with it would read past the list.
    ZinnetsSDK::ZinnetsInit::Instance->environment = static_cast<ZinnetsSDK::Environment>(7);
    EXPECT_EQ(ZinnetsSDK::Zinnets::ZINNETS_URL(), "");
    EXPECT_EQ(ZinnetsSDK::Zinnets::API_URL(), "");
    // The scheme does not depend on the environment and stays available even when that is invalid.
    EXPECT_EQ(ZinnetsSDK::Zinnets::URL_SCHEME(), "com.calvora.trundlo://");
}

TEST_F(WalletSessionTest, InitReportsMissingCredentialsAndCreatesTheClientAnyway) {
    // A default configuration has no credentials. Each of the three gaps is logged as its own
    // error, and the client is still created, so the game can start without a working wallet.
    ZinnetsSDK::ZinnetsConfig empty;
    ZinnetsSDK::Zinnets& client = MakeClient(empty);
    for (const char* text :
         {"Zinnets App Id is empty", "Zinnets App key is empty", "Zinnets Server Token key is empty"})
        EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, text)) << text;
    EXPECT_EQ(ZinnetsSDK::Zinnets::Instance, &client);
    EXPECT_EQ(client.gameObject().Name(), "Zinnets");
    // The client's object is a child of the init object and is kept across scene loads, so
    // Instance stays usable after a scene change.
    EXPECT_EQ(client.gameObject().Parent(), &ZinnetsSDK::ZinnetsInit::Instance->gameObject());
    EXPECT_TRUE(client.gameObject().KeptAcrossLoads());
    EXPECT_FALSE(client.IsAuthorized());
    // The client asks its own session and not the store. A token stored behind its back changes
    // nothing until a session exists.
    StoreRefreshToken("refresh-tok-ll22");
    EXPECT_FALSE(client.IsAuthorized()) << "no session yet, whatever is stored";
}

// Built directly on gtest's base class, since loading a configuration needs only a file and a
// lookup function, with no runtime or client.
class WalletConfigTest : public ::testing::Test {
protected:
    using Env = std::map<std::string, std::string>;
    // Stands in for getenv() and returns null for an unset name. The lambda holds its own copy of
    // the map, so the returned pointers stay valid as long as that function object does, even when
    // the map passed in was a temporary.
    static ZinnetsSDK::ZinnetsConfig::GetEnv From(const Env& env) {
        return [env](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        };
    }
    // The counter gives each file a new name, so a test can write several. The mode is set
    // explicitly because a newly created file otherwise gets one that depends on the umask; the
    // default 0600 keeps the file private.
    std::filesystem::path Write(const std::string& text, mode_t mode = 0600) {
        const auto file = dir_.Path() / ("config-" + std::to_string(++count_) + ".json");
        // The temporary stream closes at the end of this statement, so the whole text is in the
        // file before anyone loads it.
        std::ofstream(file) << text;
        ::chmod(file.c_str(), mode);
        return file;
    }
    TestSupport::TempDir dir_;
    int count_ = 0;
};

TEST_F(WalletConfigTest, FileThenEnvironment) {
    // The "_note" key is accepted as a remark, although an unknown name such as "app_secret" is
    // refused in the next test.
    const auto file = Write(R"({"_note": "local", "environment": "development", "app_id": "id-file",
        "app_key": "key-file", "use_autoapproval": true,
        "addresses": {"development": {"site": "http://127.0.0.1:9/", "api": "http://127.0.0.1:9/v1"}}})");
    // Variables are applied over the file one by one. The id is in both and the variable wins, the
    // token comes only from the environment, and the empty key variable leaves the file's value
    // alone.
    auto config =
        ZinnetsSDK::ZinnetsConfig::Load(file, From({{"ZINNETS_APP_ID", "id-env"},
                                                    {"ZINNETS_SERVER_API_TOKEN", "token-env"},
                                                    {"ZINNETS_PRODUCTION_API_URL", "https://api.example/v1"},
                                                    {"ZINNETS_APP_KEY", ""}}));
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->APP_ID, "id-env");
    EXPECT_EQ(config->APP_KEY, "key-file") << "an empty variable counts as unset";
    EXPECT_EQ(config->SERVER_API_TOKEN, "token-env");
    EXPECT_EQ(config->environment, ZinnetsSDK::Environment::development);
    EXPECT_TRUE(config->useAutoapproval);
    // The slash at the end of the site is cut off, because paths such as "/guest" are appended
    // with their own slash.
    EXPECT_EQ(config->addresses[1].site, "http://127.0.0.1:9");
    EXPECT_EQ(config->addresses[1].api, "http://127.0.0.1:9/v1");
    // One address can be overridden by itself, and addresses given nowhere stay empty.
    EXPECT_EQ(config->addresses[2].api, "https://api.example/v1");
    EXPECT_EQ(config->addresses[0].site, "");
}

TEST_F(WalletConfigTest, RefusesBadValuesWithAReason) {
    struct Case {
        const char* json;
        const char* problem;
    };
    // Each message leads to the faulty setting by its dotted path, for example
    // addresses.production.site, then says what was expected. Unknown names are errors at every
    // level shown here, so a misspelled setting is not silently ignored.
    const Case cases[] = {
        {"not json", ": expected a JSON object, found text that is not JSON"},
        {"[]", ": expected an object, found a list"},
        {R"({"app_secret": "x"})", ": app_secret: expected one of the settings"},
        {R"({"app_id": 5})", ": app_id: expected a string, found 5"},
        {R"({"environment": "staging"})", ": environment: expected sandbox, development or production"},
        {R"({"environment": 3})",
         ": environment: expected sandbox, development or production (or 0 to 2), found 3"},
        {R"({"use_autoapproval": "yes"})",
         ": use_autoapproval: expected true or false, found the string \"yes\""},
        {R"({"addresses": {"staging": {}}})", ": addresses.staging: expected the addresses of sandbox"},
        {R"({"addresses": {"production": {"site": "ftp://x"}}})",
         ": addresses.production.site: expected an http(s) address, found the string \"ftp://x\""},
        {R"({"addresses": {"production": {"web": "https://x"}}})",
         ": addresses.production.web: expected only \"site\" and \"api\""},
    };
    for (const Case& c : cases) {
        const auto config = ZinnetsSDK::ZinnetsConfig::Load(Write(c.json), From({}));
        ASSERT_FALSE(config) << c.json;
        const std::string& error = config.error();
        // Named by its path, then the path inside it.
        EXPECT_EQ(error.rfind(dir_.Path().string(), 0), 0u) << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << c.json << " -> " << error;
    }
    // A path that is given must be readable. Only an empty path, as used below, means that there
    // is no file.
    const auto missing = ZinnetsSDK::ZinnetsConfig::Load(dir_.Path() / "missing.json", From({}));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing.json is not a readable file"), std::string::npos)
        << missing.error();
    // These loads have no file, so the message begins with the variable's name instead. For the
    // first one it reads: ZINNETS_ENVIRONMENT: expected sandbox, development or production, found
    // "moon".
    for (const auto& [name, value] : Env{{"ZINNETS_ENVIRONMENT", "moon"},
                                         {"ZINNETS_USE_AUTOAPPROVAL", "maybe"},
                                         {"ZINNETS_SANDBOX_SITE_URL", "javascript:alert(1)"}}) {
        const auto config = ZinnetsSDK::ZinnetsConfig::Load({}, From({{name, value}}));
        ASSERT_FALSE(config) << name;
        EXPECT_EQ(config.error(),
                  name + ": expected " +
                      (name == "ZINNETS_ENVIRONMENT"        ? "sandbox, development or production"
                       : name == "ZINNETS_USE_AUTOAPPROVAL" ? "true or false (or 1, 0, yes, no)"
                                                            : "an http(s) address") +
                      ", found \"" + value + "\"");
    }
}

TEST_F(WalletConfigTest, WarnsWhenAFileWithSecretsIsReadableByOthers) {
    // Must exist before the loads, since it can only record what is logged during its lifetime.
    Engine::LogCapture log;
    // The public id comes first because the capture keeps earlier lines: after the second load the
    // warning would be there for both. Mode 0644 is the same in the two cases, so only the secret
    // key makes the difference, and it causes a warning but not a failed load.
    ASSERT_TRUE(ZinnetsSDK::ZinnetsConfig::Load(Write(R"({"app_id": "public"})", 0644), From({})));
    EXPECT_FALSE(log.Contains(Engine::LogLevel::Warning, "other users may read it"));
    ASSERT_TRUE(ZinnetsSDK::ZinnetsConfig::Load(Write(R"({"app_key": "k-warn-1"})", 0644), From({})));
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, "other users may read it"));
}

TEST_F(WalletConfigTest, ShippedConfigPointsEveryEnvironmentAtTheLocalService) {
    // The empty environment keeps variables set on the developer's machine from changing the
    // result, so this checks the file alone.
    auto config =
        ZinnetsSDK::ZinnetsConfig::Load(std::filesystem::path(TRUNDLO_ASSETS_DIR) / "wallet.json", From({}));
    ASSERT_TRUE(config) << config.error();
    EXPECT_TRUE(config->APP_KEY.empty() && config->SERVER_API_TOKEN.empty()) << "no secrets are shipped";
    // Going through the whole list also catches an environment that the file leaves out, since its
    // empty site would lack the local prefix. The port is left open, but the API must be under the
    // same site.
    for (const auto& addresses : config->addresses) {
        EXPECT_EQ(addresses.site.rfind("http://127.0.0.1:", 0), 0u) << addresses.site;
        EXPECT_EQ(addresses.api, addresses.site + "/v1");
    }
}

}  // namespace
}  // namespace WalletClientTest
