// The example screen in the engine, and the zinnets-example program run as a user would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "client_fixture.h"
#include "platform/ui.h"
#include "runtime/preferences.h"
#include "runtime/webview/desktop_web_view.h"
#include "wallet/example_ui.h"
#include "wallet/zinnets_init.h"

extern char** environ;

namespace WalletClientTest {
namespace {

// Builds a small canvas by hand and attaches ExampleUI to it. The screen reports the end of each
// operation through onAnswered, and the recorded names and outcomes are what the tests wait for.
class ExampleScreenTest : public EmulatorTest {
protected:
    Engine::UI::CanvasGroup* authorizedOnly = nullptr;
    Engine::UI::CanvasGroup* unauthorizedOnly = nullptr;
    Engine::UI::CanvasGroup* guestOnly = nullptr;
    ExampleUI* screen = nullptr;
    std::vector<std::pair<std::string, bool>> answered;

    void SetUp() override {
        // A failed ASSERT inside StartWallet returns only from StartWallet. The wrapper ends SetUp
        // too, so no screen is built without a client.
        ASSERT_NO_FATAL_FAILURE(StartWallet());
        Engine::GameObject* canvas = Engine::UI::CreateCanvas("Example");
        auto group = [&](const char* name) {
            return Engine::UI::CreateElement(canvas, name, {})->AddComponent<Engine::UI::CanvasGroup>();
        };
        authorizedOnly = group("AuthorizedOnly");
        unauthorizedOnly = group("UnauthorizedOnly");
        guestOnly = group("GuestOnly");
        screen = canvas->AddComponent<ExampleUI>();
        screen->authorizedOnlyUI = {authorizedOnly};
        screen->unAuthorizedOnlyUI = {unauthorizedOnly};
        screen->authorizedGuestOnlyUI = {guestOnly};
        screen->debugConsole = Engine::UI::CreateText(canvas, "Console", "", {});
        screen->tokensInput = Engine::UI::CreateInputField(canvas, "Tokens", "", {});
        screen->descriptionInput = Engine::UI::CreateInputField(canvas, "Description", "", {});
        screen->onAnswered = [this](const std::string& handler, bool ok) {
            answered.emplace_back(handler, ok);
        };
        // The screen's fields and callback are set before this first frame, and the tests read the
        // console and groups right after it.
        StepFrames(1);
    }
    // Calls a handler and steps frames until one more answer is recorded. It suits handlers that
    // finish without the user; one that waits on a wallet page would use up the frames and fail.
    void Press(void (ExampleUI::*handler)()) {
        // Counted before the call, because a handler may answer at once, without stepping a frame.
        const std::size_t before = answered.size();
        (screen->*handler)();
        ASSERT_TRUE(StepUntil([&] { return answered.size() > before; }));
    }
    std::string Console() const { return screen->debugConsole->text; }
    static void ExpectGroup(const Engine::UI::CanvasGroup* g, bool interactable, float alpha,
                            const char* what) {
        EXPECT_EQ(g->interactable, interactable) << what;
        EXPECT_FLOAT_EQ(g->alpha, alpha) << what;
    }
};

TEST_F(ExampleScreenTest, GroupsFollowTheAuthorizationState) {
    EXPECT_EQ(Console(), "Zinnets SDK example\n\nUnauthorized");
    ExpectGroup(authorizedOnly, false, 0.4f, "authorized-only, unauthorized");
    ExpectGroup(unauthorizedOnly, true, 1, "unauthorized-only, unauthorized");
    ExpectGroup(guestOnly, false, 0.4f, "guest-only, unauthorized");

    Press(&ExampleUI::ButtonAuthorizeGuestTapped);
    EXPECT_EQ(answered.back(), std::make_pair(std::string("ButtonAuthorizeGuestTapped"), true));
    EXPECT_TRUE(Console().ends_with("\n\nOnAuthorizationSuccess"));
    // A guest counts as authorized, so the authorized-only and guest-only groups are both enabled
    // here. After the registered sign-in below, the guest-only group is dimmed again.
    ExpectGroup(authorizedOnly, true, 1, "authorized-only, guest");
    ExpectGroup(unauthorizedOnly, false, 0.4f, "unauthorized-only, guest");
    ExpectGroup(guestOnly, true, 1, "guest-only, guest");

    Press(&ExampleUI::ButtonDeauthorizeTapped);
    ExpectGroup(authorizedOnly, false, 0.4f, "authorized-only, after deauthorize");
    // Called directly instead of through Press, since the answer comes only after PlayPage has
    // approved on the page.
    screen->ButtonAuthorizeTapped();
    PlayPage("Approve");
    // Until the sign-in is answered, the last entry is still the one from deauthorizing, so the
    // wait compares names.
    ASSERT_TRUE(StepUntil([&] { return answered.back().first == "ButtonAuthorizeTapped"; }));
    ExpectGroup(authorizedOnly, true, 1, "authorized-only, registered");
    ExpectGroup(guestOnly, false, 0.4f, "guest-only, registered");
}

TEST_F(ExampleScreenTest, ConsoleShowsEachAnswer) {
    Press(&ExampleUI::ButtonAuthorizeGuestTapped);
    std::size_t mark = Console().size();
    // Returns the text the console gained since the last call and moves the mark to its end, so
    // each expectation sees the output of one press alone. It must be called after every press
    // whose text is to be left out of the next check.
    auto added = [&] {
        const std::string text = Console().substr(mark);
        mark = Console().size();
        return text;
    };
    Press(&ExampleUI::ButtonGetUserDetailsTapped);
    EXPECT_EQ(added(), "\n\nUser loaded: " + Client().CurrentUser()->ToJson());
    Press(&ExampleUI::ButtonGetAccountsTapped);
    EXPECT_EQ(added(), "\n\nOnGetAccountsSuccess" +
                           ZinnetsSDK::User::Account::ListToJson(Client().CurrentUser()->accounts));
    Press(&ExampleUI::ButtonGetFirstAccountBalanceTapped);
    EXPECT_EQ(added(),
              "\n\nOnGetAccountBalanceSuccess{\n  \"zinnets\": 500,\n  \"formattedZinnets\": \"500\",\n"
              "  \"ethers\": 0,\n  \"formattedEthers\": \"0\"\n}");
    Press(&ExampleUI::ButtonGetAccountRewardTapped);
    EXPECT_TRUE(added().starts_with("\n\nOnGetAccountRewardSuccess{"));
    Press(&ExampleUI::ButtonAwardZinnetsTapped);
    EXPECT_EQ(added(), "") << "a successful award adds nothing";
    // The console stays silent on a successful award, so the log is the evidence that it happened.
    EXPECT_TRUE(log.Contains("Zinnets awarded: "));

    // With auto-approval on, the transfer below completes without a payment page to play.
    ZinnetsSDK::ZinnetsInit::Instance->useAutoapproval = true;
    screen->tokensInput->text = "12";
    screen->descriptionInput->text = "test";
    Press(&ExampleUI::ButtonTransferTapped);
    EXPECT_TRUE(added().starts_with("\n\nTransfer successful, transactionHash: "));
    screen->tokensInput->text = "12.5";
    // Emptied just before the press, so that an empty Sent() afterwards proves \"12.5\" was
    // refused before a request was made.
    ClearRequests();
    Press(&ExampleUI::ButtonTransferTapped);
    EXPECT_EQ(added(), "\n\nOnTransactionFailed: Amount is not a whole number: \"12.5\"");
    EXPECT_TRUE(Sent().empty());

    // Nothing is expected to listen on loopback port 1, so connections are refused at once. The
    // error texts below show that this entry is the one the client uses.
    ZinnetsSDK::ZinnetsInit::Instance->addresses[2].api = "http://127.0.0.1:1/v1";
    // Without a current user both handlers below have to load one first, which is why the award
    // also fails with a user details error.
    Client().SetCurrentUser(nullptr);
    Press(&ExampleUI::ButtonGetUserDetailsTapped);
    EXPECT_EQ(added(), "\n\nCannot load the user details:: connection refused: http://127.0.0.1:1/v1/me");
    Press(&ExampleUI::ButtonAwardZinnetsTapped);
    EXPECT_EQ(added(),
              "\n\nOnAwardZinnetsFailed: Getting user details failed: connection refused: "
              "http://127.0.0.1:1/v1/me");
    // The error is expected in the log as soon as the handler returns, so no frame is stepped.
    screen->ButtonBuyIAPTapped();
    EXPECT_TRUE(
        log.Contains(Engine::LogLevel::Error, "Zinnets module: IAP, is not enabled. Add Zinnets IAP module"));
}

// zinnets-example, next to this test binary in the build tree.
std::filesystem::path ExampleProgram() {
    // With an error code the call does not throw. On failure the path is empty and the result
    // becomes a relative one, which SetUp then tests for existence.
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Two levels up from the binary is the build root: /build/tests/suite leads to
    // /build/src/app/zinnets-example.
    return self.parent_path().parent_path() / "src" / "app" / "zinnets-example";
}

struct ProgramRun {
    // Stays -1 when the program could not be started, which no exit status can equal.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end with its three standard streams tied to files in dir. Files, unlike
// pipes, cannot fill up and block the child while the parent waits. Each run overwrites them, so
// their contents are copied into the result before returning.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::filesystem::path& dir,
                      const std::string& input = "", const std::vector<std::string>& extraEnv = {}) {
    const auto in = dir / "stdin", out = dir / "stdout", err = dir / "stderr";
    // The temporary stream is closed at the end of this statement, so the input is complete before
    // the child opens it. Empty input gives the child end of file at its first read.
    std::ofstream(in) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv = {ExampleProgram().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // These pointers refer into the strings of argv, so argv must not change after this loop. The
    // same holds for env and envp below.
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    // No ZINNETS_* variables from the developer's shell, and no browser may start.
    std::vector<std::string> env = {"BROWSER=true", "HOME=" + dir.string()};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    // Both arrays must end in a null pointer, which is how the child finds their length.
    envp.push_back(nullptr);
    pid_t pid = 0;
    ProgramRun run;
    // posix_spawn returns an error number and not -1, so anything but 0 is a failure. It does not
    // search PATH, which suits the full path in argv[0].
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // Follows the shell's convention for signals: a crash with signal 11 gives 139, so it
        // cannot be taken for exit status 1 or 2.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // A file that cannot be opened reads as an empty string.
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream f(p);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
}

// Runs the real program against the emulator. Its settings name the service's own addresses and
// not the proxy's, so its requests do not appear in Sent().
class ExampleProgramTest : public EmulatorTest {
protected:
    TestSupport::TempDir dir;
    std::filesystem::path config;
    void SetUp() override {
        // Skipping returns from SetUp, and GoogleTest then leaves out the test body.
        if (!std::filesystem::exists(ExampleProgram())) GTEST_SKIP() << "zinnets-example is not built";
        ASSERT_NO_FATAL_FAILURE(StartWallet());
        config = dir.Path() / "wallet.json";
        // The values are written between the quotes without escaping, so none may hold a quote or
        // a backslash.
        std::ofstream(config) << R"({"app_id": ")" << kAppId << R"(", "app_key": ")" << kAppKey
                              << R"(", "server_api_token": ")" << kServerToken
                              << R"(", "ethereum_address": ")" << kGameAccount
                              << R"(", "use_autoapproval": true, "addresses": {"production": {"site": ")"
                              << Wallet().BaseUrl() << R"(", "api": ")" << Wallet().ApiUrl() << R"("}}})";
        ::chmod(config.c_str(), 0600);
    }
    ProgramRun Example(std::vector<std::string> args, const std::string& input = "",
                       const std::vector<std::string>& env = {}) {
        // Runs within one test share a data folder, so a later run starts from what an earlier one
        // stored. The folder is new for each test.
        std::vector<std::string> all = {"--config", config.string(), "--data",
                                        (dir.Path() / "data").string()};
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram(all, dir.Path(), input, env);
    }
};

// Covers an unknown command, amounts that are not whole numbers, missing arguments, a number above
// the 32-bit maximum of 2147483647, an unknown choice and no command.
TEST_F(ExampleProgramTest, RefusesBadCommandsWithAUsageError) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"fly"},
                                                                  {"transfer", "ten"},
                                                                  {"transfer", "1.5"},
                                                                  {"transfer"},
                                                                  {"transfer", "99999999999"},
                                                                  {"code"},
                                                                  {"--choose", "maybe", "guest"},
                                                                  {}}) {
        const ProgramRun run = Example(args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args) << run.err;
        EXPECT_NE(run.err.find("zinnets-example"), std::string::npos) << run.err;
        // Even the screen's opening text is absent, so the command line is refused before the
        // screen prints.
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(ExampleProgramTest, RunsTheScreensHandlersInOrder) {
    const ProgramRun run =
        Example({"guest", "user", "balance", "award", "reward", "transfer", "5", "Extra life", "balance"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(
        "Zinnets SDK example\n\nUnauthorized\n\nOnAuthorizationSuccess\n\nUser loaded: {"))
        << run.out;
    EXPECT_NE(run.out.find("OnGetAccountBalanceSuccess{\n  \"zinnets\": 500,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("OnGetAccountRewardSuccess{"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n\nTransfer successful, transactionHash: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("OnGetAccountBalanceSuccess{\n  \"zinnets\": 505,"), std::string::npos)
        << "500 granted, 10 awarded, 5 paid:\n"
        << run.out;
    // This list holds what the test process noted, such as the app key and server token. Tokens
    // the child obtained for itself are not in it; the last test reads those from the data folder.
    for (const auto& credential : NotedCredentials()) {
        EXPECT_EQ(run.out.find(credential), std::string::npos);
        EXPECT_EQ(run.err.find(credential), std::string::npos);
    }

    // A second process on the same data folder is the same guest, without a new account.
    const ProgramRun again = Example({"guest", "balance"});
    EXPECT_EQ(again.status, 0) << again.err;
    // A new guest would start at 500, so 505 shows that the account was kept.
    EXPECT_NE(again.out.find("\"zinnets\": 505"), std::string::npos) << again.out;
    const ProgramRun out = Example({"deauthorize", "user"});
    // A failed operation exits with 1, while a command line that cannot be used exits with 2.
    EXPECT_EQ(out.status, 1) << "the user call fails once deauthorized";
    EXPECT_NE(out.out.find("Cannot load the user details:: Not authorized"), std::string::npos) << out.out;
}

TEST_F(ExampleProgramTest, FollowsTheChosenLinkOnWalletPages) {
    if (!Engine::Web::DesktopWebViews::CanFollowRedirects())
        GTEST_SKIP() << "the HTTP layer does not expose reply headers (Location) yet";
    // The password is typed on standard input, never given on the command line.
    const std::string password = "an example password\n";
    const ProgramRun wrong = Example({"--email", "rani@example.org", "authorize"}, "short\n");
    EXPECT_EQ(wrong.status, 1) << "a new account needs 8 characters";
    const ProgramRun login = Example({"--email", "rani@example.org", "authorize", "user"}, password);
    EXPECT_EQ(login.status, 0) << login.err;
    // The expected name is the part of the e-mail before the @.
    EXPECT_NE(login.out.find("\"displayName\": \"rani\""), std::string::npos) << login.out;
    EXPECT_EQ(login.err.find("an example password"), std::string::npos) << login.err;

    // Settings from the environment win over the file: confirm on the page this time.
    const std::vector<std::string> confirm = {"ZINNETS_USE_AUTOAPPROVAL=false"};
    const ProgramRun declined = Example({"--choose", "decline", "authorize", "transfer", "1"}, "", confirm);
    EXPECT_EQ(declined.status, 1);
    EXPECT_NE(declined.out.find("OnTransactionFailed: Declined by user"), std::string::npos) << declined.out;
    const ProgramRun unpaid = Example({"authorize", "transfer", "2"}, "", confirm);
    EXPECT_EQ(unpaid.status, 1) << "no password, no payment";
    // Compared with the run before, this one has the password on standard input, and the payment
    // now goes through.
    const ProgramRun approved = Example({"authorize", "transfer", "2", "balance"}, password, confirm);
    EXPECT_EQ(approved.status, 0) << approved.err;
    EXPECT_NE(approved.out.find("Transfer successful, transactionHash: "), std::string::npos) << approved.out;
    // Deauthorizing first drops the stored sign-in, so authorize has to use the wrong password.
    const ProgramRun again =
        Example({"--email", "rani@example.org", "deauthorize", "authorize", "user"}, "not the password\n");
    EXPECT_EQ(again.status, 1) << "a wrong password signs nobody in";
    EXPECT_NE(again.err.find("Wrong e-mail or password."), std::string::npos) << again.err;
}

TEST_F(ExampleProgramTest, PrintsNoCredentialWithOrWithoutVerbose) {
    // Wallet pages without a title, so their addresses are printed: the guest page carries the
    // guest token, the payment page the firebase token.
    TestSupport::FaultServer site;
    // Answers each GET with a page that has no title, link or form, so the program has nothing to
    // follow. Only the site is replaced; API calls still reach the emulator.
    site.On("GET", "*", [](const TestSupport::ReceivedRequest&) {
        TestSupport::Reply reply;
        reply.body = "<html><body><p>Nothing to choose here</p></body></html>";
        reply.contentType = "text/html";
        return reply;
    });
    // Replaces the settings SetUp wrote. Auto-approval is off so that the transfer opens the
    // payment page, and truncating an existing file keeps its 0600 mode.
    std::ofstream(config, std::ios::trunc)
        << R"({"app_id": ")" << kAppId << R"(", "app_key": ")" << kAppKey << R"(", "server_api_token": ")"
        << kServerToken << R"(", "ethereum_address": ")" << kGameAccount
        << R"(", "use_autoapproval": false, "addresses": {"production": {"site": ")" << site.BaseUrl()
        << R"(", "api": ")" << Wallet().ApiUrl() << R"("}}})";
    // The exit status is not checked, since these pages offer no way to approve anything. What
    // matters is the printed text.
    const ProgramRun quiet = Example({"guest", "signup", "transfer", "3"});
    const ProgramRun verbose = Example({"--verbose", "guest", "signup", "transfer", "4"});
    std::vector<std::string> tokens;
    {
        // Opened after both programs have ended, on the folder they wrote to, and closed again at
        // the end of the block.
        Engine::Preferences prefs(dir.Path() / "data");
        for (const char* key : {"ZinnetsGuestToken", "ZinnetsGuestFirebaseToken"}) {
            prefs.Protect(key);
            tokens.push_back(prefs.GetString(key).value_or(""));
            // Proves that a token was really stored. An empty one would be found in any output and
            // make the searches below fail for the wrong reason.
            ASSERT_GE(tokens.back().size(), 8u) << key;
        }
    }
    // Two pages in each of two runs make four requests. With fewer, a missing token could just
    // mean that its page was not opened.
    ASSERT_GE(site.RequestCount(), 4u) << "both pages were opened in both runs";
    for (const ProgramRun* run : {&quiet, &verbose}) {
        // The masked address must be present, so the searches below cannot pass merely because
        // nothing was printed.
        EXPECT_NE(run->err.find("[page] " + site.Url("/guest?token=***")), std::string::npos) << run->err;
        EXPECT_NE(run->err.find("firebase_token=***"), std::string::npos) << run->err;
        for (const std::string& token : tokens) {
            EXPECT_EQ(run->out.find(token), std::string::npos) << run->out;
            EXPECT_EQ(run->err.find(token), std::string::npos) << run->err;
        }
    }
}

}  // namespace
}  // namespace WalletClientTest
