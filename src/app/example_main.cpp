// zinnets-example: the wallet's example screen as a console program. Each command presses one of
// the screen's buttons; the program steps frames until the answer arrives and prints what the
// screen's console shows.
//
//   zinnets-example [--config FILE] [--assets DIR] [--data DIR] [--choose approve|decline|cancel|close]
//                   [--email ADDRESS] [--dev] [--verbose] COMMAND...
//   COMMAND: guest authorize deauthorize signup user accounts balance reward award
//            transfer AMOUNT [DESCRIPTION]   code (development runs: reads a refresh token from stdin)
//
// Settings come from FILE (default $ZINNETS_CONFIG, else wallet.json of the assets folder) and the
// ZINNETS_* environment variables; secrets are never taken from the command line. Wallet pages are
// fetched headlessly; on each page the program presses the button or follows the link named by
// --choose (default approve), or closes the view when the page has none. A page that asks for a
// password gets --email (default player@trundlo.local; a new one makes the account) and the
// password read as one line from standard input when a page first asks. Exit status: 0 when every command
// succeeded, 1 when one failed or got no answer, 2 for a usage error.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/assets.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/result.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "runtime/runtime.h"
#include "runtime/webview/desktop_web_view.h"
#include "wallet/example_ui.h"
#include "wallet/masking.h"
#include "wallet/zinnets.h"
#include "wallet/zinnets_config.h"
#include "wallet/zinnets_editor.h"
#include "wallet/zinnets_init.h"

namespace {

const std::set<std::string> kCommands = {"guest", "authorize", "deauthorize", "signup",
                                         "user",  "accounts",  "balance",     "reward",
                                         "award", "transfer",  "code"};

struct Command {
    std::string name;
    std::string amount;
    std::string description;
};

bool IsWholeNumber(const std::string& text) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        return used == text.size() && value >= INT32_MIN && value <= INT32_MAX;
    } catch (const std::exception&) {
        return false;
    }
}

// Splits the words into commands; fails on an unknown word, a bad amount, or "code" outside a
// development run (`dev`).
Engine::Result<std::vector<Command>> ParseCommands(const std::vector<std::string>& words, bool dev) {
    std::vector<Command> commands;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (kCommands.count(words[i]) == 0) return Engine::Fail("unknown command \"" + words[i] + "\"");
        Command command{words[i], {}, {}};
        if (command.name == "transfer") {
            if (i + 1 >= words.size() || !IsWholeNumber(words[i + 1]))
                return Engine::Fail("transfer needs a whole-number AMOUNT");
            command.amount = words[++i];
            // The next word is the description unless it is a command itself.
            if (i + 1 < words.size() && kCommands.count(words[i + 1]) == 0) command.description = words[++i];
        }
        commands.push_back(std::move(command));
    }
    if (!dev)
        for (const Command& command : commands)
            if (command.name == "code")
                return Engine::Fail("code needs --dev: the code-entry panel is for development runs");
    return commands;
}

std::filesystem::path DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base = xdg && *xdg     ? std::filesystem::path(xdg)
                                 : home && *home ? std::filesystem::path(home) / ".local" / "share"
                                                 : std::filesystem::temp_directory_path();
    return base / "trundlo" / "zinnets-example";
}

std::filesystem::path DefaultConfig() {
    if (const char* file = std::getenv("ZINNETS_CONFIG"); file && *file) return file;
    const std::filesystem::path shipped = Engine::Assets::Path("wallet.json");
    return std::filesystem::exists(shipped) ? shipped : std::filesystem::path();
}

// Everything the program prints passes the masking of the client's log, with the same escaping, so
// no credential and no terminal escape reaches the console; with or without --verbose.
void Print(std::ostream& out, std::string_view text) {
    out << Engine::Text::EscapeControls(Engine::Logging::Mask(text)) << std::flush;
}

// A line about a wallet page: the page's own texts are the server's, one line each.
void PrintPage(std::string_view text) {
    Print(std::cerr, "[page] " + Engine::Text::Printable(Engine::Logging::Mask(text), 2000) + "\n");
}

// Presses the button of the screen that a command names.
void Press(ExampleUI& screen, const Command& command) {
    const std::string& c = command.name;
    if (c == "guest")
        screen.ButtonAuthorizeGuestTapped();
    else if (c == "authorize")
        screen.ButtonAuthorizeTapped();
    else if (c == "deauthorize")
        screen.ButtonDeauthorizeTapped();
    else if (c == "signup")
        screen.ButtonSigupTapped();
    else if (c == "user")
        screen.ButtonGetUserDetailsTapped();
    else if (c == "accounts")
        screen.ButtonGetAccountsTapped();
    else if (c == "balance")
        screen.ButtonGetFirstAccountBalanceTapped();
    else if (c == "reward")
        screen.ButtonGetAccountRewardTapped();
    else if (c == "award")
        screen.ButtonAwardZinnetsTapped();
    else if (c == "transfer") {
        screen.tokensInput->text = command.amount;
        screen.descriptionInput->text = command.description;
        screen.ButtonTransferTapped();
    }
}

// What the user types into wallet pages: the e-mail from the command line, the password from
// standard input (read once, when a page first asks), never from the command line.
struct PageUser {
    std::string email;
    std::optional<std::string> password;

    const std::string& Password() {
        if (!password) {
            Print(std::cerr, "Wallet password for " + email + ":\n");
            std::string line;
            std::getline(std::cin, line);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Engine::Logging::AddSecret(line);
            password = line;
        }
        return *password;
    }
};

// Types the e-mail and password into the page's forms where they ask for them.
void FillIn(Engine::Web::DesktopWebView& view, PageUser& user) {
    const Engine::Web::PageModel& page = view.Page();
    for (std::size_t f = 0; f < page.forms.size(); ++f)
        for (std::size_t i = 0; i < page.forms[f].fields.size(); ++i) {
            const Engine::Web::FormField& field = page.forms[f].fields[i];
            if (field.Secret())
                view.SetField(f, i, user.Password());
            else if (field.type == "email" && field.value.empty())
                view.SetField(f, i, user.email);
        }
}

// The user on a loaded page: press the chosen button or follow the chosen link, or close the view
// when there is none. A load that failed midway (a redirect that could not be followed) is left as
// it is: the action behind it may have happened, so closing would report a cancellation that is
// not true.
void ChooseOnPage(Engine::Web::DesktopWebView& view, const std::string& choice, PageUser& user) {
    const Engine::Web::PageModel& page = view.Page();
    // A page address may carry credentials the client never saw (a redirect's code, say).
    ZinnetsSDK::RegisterUrlSecrets(page.url);
    PrintPage(page.title.empty() ? page.url : page.title);
    if (!page.error.empty()) {
        PrintPage(page.error);
        if (page.status >= 300 && page.status < 400) return;
    }
    // A form shown again after a refusal (a wrong password) would be refused again.
    if (page.status == 401) {
        for (const std::string& line : page.lines) PrintPage(line);
        PrintPage("closes the view");
        view.Close();
        return;
    }
    if (choice != "close") {
        const std::vector<std::string> names = choice == "approve"
                                                   ? std::vector<std::string>{"Approve", "Sign up"}
                                                   : std::vector<std::string>{choice};
        for (const std::string& name : names) {
            if (choice == "approve") FillIn(view, user);
            if (view.Choose(name)) {
                PrintPage("chooses \"" + name + "\"");
                return;
            }
        }
    }
    PrintPage("closes the view");
    view.Close();
}

}  // namespace

// An exception that escapes ends the program with its message, which is what a console tool should do.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
    CLI::App app{"The Zinnets wallet example screen as console commands"};
    std::string configFile;
    std::string dataDir;
    std::string assetsDir;
    std::string choice = "approve";
    bool dev = false;
    bool verbose = false;
    std::vector<std::string> words;
    app.add_option("--config", configFile,
                   "wallet settings (JSON); default $ZINNETS_CONFIG or assets/wallet.json");
    app.add_option("--assets", assetsDir, "the game's assets folder, where wallet.json is looked for")
        ->check(CLI::ExistingDirectory);
    app.add_option("--data", dataDir, "preferences folder (default $XDG_DATA_HOME/trundlo/zinnets-example)");
    app.add_option("--choose", choice, "what the user does on wallet pages")
        ->check(CLI::IsMember({"approve", "decline", "cancel", "close"}));
    PageUser pageUser{"player@trundlo.local", std::nullopt};
    app.add_option("--email", pageUser.email,
                   "the e-mail typed into wallet pages (the password comes from stdin)");
    app.add_flag("--dev", dev, "a development run: the code-entry panel and the system browser apply");
    app.add_flag("--verbose", verbose, "log the wallet client's progress to stderr");
    app.add_option("command", words,
                   "guest authorize deauthorize signup user accounts balance reward award "
                   "transfer AMOUNT [DESCRIPTION] code")
        ->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        Print(std::cerr, "zinnets-example: " + std::string(e.what()) + "\n" + app.help());
        return 2;
    }
    const Engine::Result<std::vector<Command>> commands = ParseCommands(words, dev);
    if (!commands) {
        Print(std::cerr, "zinnets-example: " + commands.error() + "\n" + app.help());
        return 2;
    }

    if (!assetsDir.empty()) Engine::Assets::SetDir(assetsDir);
    const Engine::Result<ZinnetsSDK::ZinnetsConfig> config = ZinnetsSDK::ZinnetsConfig::Load(
        configFile.empty() ? DefaultConfig() : std::filesystem::path(configFile));
    if (!config) {
        Print(std::cerr, "zinnets-example: " + config.error() + "\n");
        return 1;
    }
    Engine::Logging::SetStderrLevel(verbose ? Engine::LogLevel::Info : Engine::LogLevel::Warning);

    Engine::RuntimeConfig runtimeConfig;
    runtimeConfig.dataDir = dataDir.empty() ? DefaultDataDir() : std::filesystem::path(dataDir);
    runtimeConfig.editor = dev;
    Engine::Runtime runtime(runtimeConfig);
    Engine::Web::DesktopWebViews webViews;
    webViews.onPageLoaded = [&](Engine::Web::DesktopWebView& view) { ChooseOnPage(view, choice, pageUser); };

    Engine::CreateObject("ZinnetsInit")->AddComponent<ZinnetsSDK::ZinnetsInit>(*config);
    Engine::GameObject* canvas = Engine::UI::CreateCanvas("ExampleUI");
    auto* screen = canvas->AddComponent<ExampleUI>();
    screen->debugConsole = Engine::UI::CreateText(canvas, "Console", "", {});
    screen->tokensInput = Engine::UI::CreateInputField(canvas, "Tokens", "Amount", {});
    screen->descriptionInput = Engine::UI::CreateInputField(canvas, "Description", "Description", {});

    std::size_t printed = 0;
    auto printConsole = [&] {
        const std::string& text = screen->debugConsole->text;
        if (text.size() > printed) Print(std::cout, text.substr(printed));
        printed = text.size();
    };
    std::optional<bool> answer;
    screen->onAnswered = [&](const std::string&, bool succeeded) { answer = succeeded; };
    runtime.Step();
    printConsole();

    // Bounded: an answer needing no request comes at once, a page flow within a few HTTP timeouts.
    constexpr int kMaxFrames = 60 * 300;
    constexpr int kIdleFrames = 30;
    bool allSucceeded = true;
    for (const Command& command : *commands) {
        answer.reset();
        if (command.name == "code") {
            ZinnetsSDK::Zinnets::Instance->Authorize(
                [screen] { screen->OnAuthorizationSuccess(); },
                [screen](const std::string& e) { screen->OnAuthorizationFailed(e); }, true);
            if (auto* panel = Engine::FindObjectOfType<ZinnetsSDK::ZinnetsEditor>()) {
                Print(std::cerr, "Paste the refresh token from the wallet's access-token page:\n");
                std::string token;
                std::getline(std::cin, token);
                panel->codeInput->text = token;
                if (token.empty()) {
                    panel->CancelTapped();
                    answer = false;
                } else {
                    panel->AuthorizeTapped();
                }
            }
        } else {
            Press(*screen, command);
        }
        int idle = 0;
        for (int frame = 0; frame < kMaxFrames && !answer && idle < kIdleFrames; ++frame) {
            runtime.HttpClient().Wait(10);
            runtime.Step();
            printConsole();
            Engine::Web::DesktopWebView* page = webViews.Front();
            const bool busy = runtime.HttpClient().InFlight() > 0 || (page && page->IsLoading());
            idle = busy ? 0 : idle + 1;
        }
        if (!answer) Print(std::cerr, "zinnets-example: " + command.name + ": no answer\n");
        allSucceeded = allSucceeded && answer.value_or(false);
    }
    printConsole();
    Print(std::cout, "\n");
    return allSucceeded ? 0 : 1;
}
