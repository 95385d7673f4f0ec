/*
 * Drives a demo screen for the wallet client: button handlers start client calls, and their
 * callbacks report to the on-screen console, the log and the onAnswered hook. The screen keeps no
 * authorization state of its own; RefreshUI reads it from the client, so it has to run after
 * anything that may change it. The three sign-in buttons share one success and one failure method,
 * which learn the button's name from pendingAuthorization_.
 */
#include "wallet/example_ui.h"

#include <charconv>
#include <cstdint>
#include <memory>

#include "platform/log.h"
#include "wallet/account.h"
#include "wallet/zinnets.h"

using ZinnetsSDK::User;
using ZinnetsSDK::Zinnets;

namespace {

// On null the handlers return at once, so a press without a client leaves only this log entry and
// onAnswered is not called.
Zinnets* Client() {
    if (!Zinnets::Instance) Engine::Debug::LogError("Zinnets client is missing");
    return Zinnets::Instance;
}

// Requires the whole text to be one 32-bit integer. from_chars takes a '-' but not a '+', so a
// leading plus is skipped by hand: "+25" gives 25, while "", "2.5", "25 " and "2147483648" fail. A
// negative number passes, since the range is not judged here. Use `out` only after a true result;
// "2.5" leaves 2 in it.
bool ParseAmount(const std::string& text, std::int32_t& out) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+') ++begin;
    const auto [stop, error] = std::from_chars(begin, end, out);
    return error == std::errc() && stop == end && begin != end;
}

}  // namespace

void ExampleUI::Console(const std::string& message) {
    // Appends with a newline of its own, so messages that also begin with one are set off by a
    // blank line. Without a console the message is dropped.
    if (debugConsole) debugConsole->text += "\n" + message;
}

void ExampleUI::Answered(const std::string& handler, bool succeeded) {
    // The hook is optional. It receives the name of the button's handler, which lets one listener
    // tell the answers apart.
    if (onAnswered) onAnswered(handler, succeeded);
}

void ExampleUI::Start() {
    // Assigned, not appended, so starting again clears earlier output. It must come before the
    // first Console call, whose text it would otherwise wipe.
    if (debugConsole) debugConsole->text = "Zinnets SDK example";
    Console("\nUnauthorized");
    RefreshUI();
}

void ExampleUI::RefreshUI() {
    // Reads the instance directly instead of through Client(), so a missing client simply shows as
    // signed out and logs no error.
    const Zinnets* client = Zinnets::Instance;
    const bool authorized = client && client->IsAuthorized();
    // Guest implies authorized, so a guest gets both the authorized and the guest-only groups. An
    // authorized client without a session object counts as not a guest.
    const bool guest = authorized && client->session && client->session->IsGuestSession();
    for (Engine::UI::CanvasGroup* group : authorizedOnlyUI) {
        // Groups that do not apply stay on screen, faded to 0.4 and not interactable, so the
        // layout does not shift between states.
        group->interactable = authorized;
        group->alpha = authorized ? 1.0f : 0.4f;
    }
    for (Engine::UI::CanvasGroup* group : unAuthorizedOnlyUI) {
        group->interactable = !authorized;
        group->alpha = authorized ? 0.4f : 1.0f;
    }
    for (Engine::UI::CanvasGroup* group : authorizedGuestOnlyUI) {
        group->interactable = guest;
        group->alpha = guest ? 1.0f : 0.4f;
    }
}

void ExampleUI::OnAuthorizationSuccess() {
    Engine::Debug::Log("OnAuthorizationSuccess");
    Console("\nOnAuthorizationSuccess");
    // Refreshed before the hook is called, so a listener already sees the groups in their new
    // state.
    RefreshUI();
    Answered(pendingAuthorization_, true);
}

void ExampleUI::OnAuthorizationFailed(const std::string& error) {
    Engine::Debug::LogError("OnAuthorizationFailed: " + error);
    Console("\nOnAuthorizationFailed: " + error);
    RefreshUI();
    // A failure is reported under the same button name as a success; only the flag differs.
    Answered(pendingAuthorization_, false);
}

// Callbacks hold the screen through a Ref: it may be gone when a late answer arrives.

void ExampleUI::ButtonAuthorizeGuestTapped() {
    Zinnets* client = Client();
    if (!client) return;
    // Set before the call starts, because the shared result methods read it when the answer
    // arrives, which would also hold for an answer given before the call returns.
    pendingAuthorization_ = "ButtonAuthorizeGuestTapped";
    const Engine::Ref<ExampleUI> screen(this);
    client->AuthorizeGuest(
        [screen] {
            if (ExampleUI* self = screen.Get()) self->OnAuthorizationSuccess();
        },
        [screen](const std::string& error) {
            if (ExampleUI* self = screen.Get()) self->OnAuthorizationFailed(error);
        });
}

void ExampleUI::ButtonAuthorizeTapped() {
    Zinnets* client = Client();
    if (!client) return;
    pendingAuthorization_ = "ButtonAuthorizeTapped";
    const Engine::Ref<ExampleUI> screen(this);
    client->Authorize(
        [screen] {
            if (ExampleUI* self = screen.Get()) self->OnAuthorizationSuccess();
        },
        [screen](const std::string& error) {
            if (ExampleUI* self = screen.Get()) self->OnAuthorizationFailed(error);
        },
        false);
}

void ExampleUI::ButtonDeauthorizeTapped() {
    Zinnets* client = Client();
    if (!client) return;
    // This call takes no callbacks, so the refresh and the success report follow directly.
    client->Deauthorize();
    RefreshUI();
    Answered("ButtonDeauthorizeTapped", true);
}

void ExampleUI::ButtonSigupTapped() {
    Zinnets* client = Client();
    if (!client) return;
    // Sign-up ends in the same two methods as the authorize buttons, and this name is what tells
    // it apart for the listener.
    pendingAuthorization_ = "ButtonSigupTapped";
    const Engine::Ref<ExampleUI> screen(this);
    client->SignUp(
        [screen] {
            if (ExampleUI* self = screen.Get()) self->OnAuthorizationSuccess();
        },
        [screen](const std::string& error) {
            if (ExampleUI* self = screen.Get()) self->OnAuthorizationFailed(error);
        },
        false);
}

void ExampleUI::ButtonGetUserDetailsTapped() {
    Zinnets* client = Client();
    if (!client) return;
    const Engine::Ref<ExampleUI> screen(this);
    client->GetUserDetails(
        [screen](const std::shared_ptr<User>& user) {
            // The pointer is fetched once and tested before use. When the screen is gone, the
            // answer is dropped whole, including its log line.
            ExampleUI* self = screen.Get();
            if (!self) return;
            Engine::Debug::Log("User loaded");
            self->Console("\nUser loaded: " + user->ToJson());
            self->Answered("ButtonGetUserDetailsTapped", true);
        },
        [screen](const std::string& error) {
            ExampleUI* self = screen.Get();
            if (!self) return;
            Engine::Debug::LogError("Cannot load the user details: " + error);
            self->Console("\nCannot load the user details:: " + error);
            self->Answered("ButtonGetUserDetailsTapped", false);
        });
}

void ExampleUI::ButtonGetAccountsTapped() {
    Zinnets* client = Client();
    if (!client) return;
    const Engine::Ref<ExampleUI> screen(this);
    client->GetAccounts(
        [screen](const std::vector<std::shared_ptr<User::Account>>& accounts) {
            ExampleUI* self = screen.Get();
            if (!self) return;
            // An empty account list is still a success and is printed as whatever ListToJson makes
            // of it.
            self->Console("\nOnGetAccountsSuccess" + User::Account::ListToJson(accounts));
            self->RefreshUI();
            self->Answered("ButtonGetAccountsTapped", true);
        },
        [screen](const std::string& error) {
            ExampleUI* self = screen.Get();
            if (!self) return;
            self->Console("\nOnGetAccountsFailed: " + error);
            // A failed call also refreshes, so if the client dropped its authorization along the
            // way, the groups follow.
            self->RefreshUI();
            self->Answered("ButtonGetAccountsTapped", false);
        });
}

void ExampleUI::ButtonGetFirstAccountBalanceTapped() {
    Zinnets* client = Client();
    if (!client) return;
    const Engine::Ref<ExampleUI> screen(this);
    // No account is passed, so which one is meant is left to the client.
    client->GetAccountBalance(
        [screen](const std::shared_ptr<User::Account::Balance>& balance) {
            ExampleUI* self = screen.Get();
            if (!self) return;
            // Dereferenced without a test: the client must pass a non-null balance to the success
            // callback. The user and reward callbacks depend on the same rule.
            self->Console("\nOnGetAccountBalanceSuccess" + balance->ToJson());
            self->RefreshUI();
            self->Answered("ButtonGetFirstAccountBalanceTapped", true);
        },
        [screen](const std::string& error) {
            ExampleUI* self = screen.Get();
            if (!self) return;
            self->Console("\nOnGetAccountBalanceFailed: " + error);
            self->RefreshUI();
            self->Answered("ButtonGetFirstAccountBalanceTapped", false);
        });
}

void ExampleUI::ButtonGetAccountRewardTapped() {
    Zinnets* client = Client();
    if (!client) return;
    const Engine::Ref<ExampleUI> screen(this);
    // Follows the balance handler step by step: print, refresh, then report, on success and
    // failure alike.
    client->GetAccountReward(
        [screen](const std::shared_ptr<User::Account::Reward>& reward) {
            ExampleUI* self = screen.Get();
            if (!self) return;
            self->Console("\nOnGetAccountRewardSuccess" + reward->ToJson());
            self->RefreshUI();
            self->Answered("ButtonGetAccountRewardTapped", true);
        },
        [screen](const std::string& error) {
            ExampleUI* self = screen.Get();
            if (!self) return;
            self->Console("\nOnGetAccountRewardFailed: " + error);
            self->RefreshUI();
            self->Answered("ButtonGetAccountRewardTapped", false);
        });
}

void ExampleUI::ButtonAwardZinnetsTapped() {
    Zinnets* client = Client();
    if (!client) return;
    const Engine::Ref<ExampleUI> screen(this);
    client->AwardZinnets(
        10,
        [screen](const std::string& transactionHash) {
            // Logged ahead of the screen test, so a granted award leaves a trace even when the
            // screen is gone. The failure branch tests first and writes to the console instead.
            Engine::Debug::Log("Zinnets awarded: " + transactionHash);
            if (ExampleUI* self = screen.Get()) self->Answered("ButtonAwardZinnetsTapped", true);
        },
        [screen](const std::string& error) {
            ExampleUI* self = screen.Get();
            if (!self) return;
            self->Console("\nOnAwardZinnetsFailed: " + error);
            self->RefreshUI();
            self->Answered("ButtonAwardZinnetsTapped", false);
        });
}

void ExampleUI::ButtonTransferTapped() {
    Engine::Debug::Log("ButtonTransferTapped");
    Zinnets* client = Client();
    if (!client) return;
    // A missing input field reads as empty text, which ParseAmount refuses, so it ends in the same
    // error as a mistyped amount.
    const std::string amountText = tokensInput ? tokensInput->text : std::string();
    std::int32_t amount = 0;
    // Bad input is reported the way a failed transfer is, but no request is created.
    if (!ParseAmount(amountText, amount)) {
        const std::string error = "Amount is not a whole number: \"" + amountText + "\"";
        Console("\nOnTransactionFailed: " + error);
        Engine::Debug::LogError(error);
        Answered("ButtonTransferTapped", false);
        return;
    }
    const Engine::Ref<ExampleUI> screen(this);
    // Unlike the other calls, amount, description and both callbacks travel in one shared request
    // object. The description is optional: without its field an empty string is sent.
    client->CreateTransfer(std::make_shared<ZinnetsSDK::TransferAPIRequest>(
        amount, descriptionInput ? descriptionInput->text : std::string(),
        [screen](const std::string& transactionHash) {
            ExampleUI* self = screen.Get();
            if (!self) return;
            self->Console("\nTransfer successful, transactionHash: " + transactionHash);
            self->Answered("ButtonTransferTapped", true);
        },
        [screen](const std::string& error) {
            ExampleUI* self = screen.Get();
            if (!self) return;
            self->Console("\nOnTransactionFailed: " + error);
            Engine::Debug::LogError(error);
            self->Answered("ButtonTransferTapped", false);
        }));
}

void ExampleUI::ButtonInitializeTapped() {
    // Needs no client and only logs; the console, the groups and onAnswered are left alone.
    Engine::Debug::LogError("Zinnets module: IAP, is not enabled. Add Zinnets IAP module");
}

void ExampleUI::ButtonBuyIAPTapped() {
    // Same outcome as the initialize button, so a listener waiting for onAnswered gets no call
    // from either.
    Engine::Debug::LogError("Zinnets module: IAP, is not enabled. Add Zinnets IAP module");
}
