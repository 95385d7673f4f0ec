#pragma once
// The wallet's example screen: one handler per client operation (bound to buttons) and a text
// console showing each answer.
#include <functional>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/ui.h"

class ExampleUI : public Engine::Component {
public:
    // Groups of controls: their interactable flag and alpha follow the authorization state.
    std::vector<Engine::UI::CanvasGroup*> authorizedOnlyUI;
    std::vector<Engine::UI::CanvasGroup*> unAuthorizedOnlyUI;
    std::vector<Engine::UI::CanvasGroup*> vantaroModuleOnlyUI;  // never changed by the screen
    std::vector<Engine::UI::CanvasGroup*> authorizedGuestOnlyUI;
    Engine::UI::Text* debugConsole = nullptr;
    Engine::UI::InputField* tokensInput = nullptr;       // the transfer's amount
    Engine::UI::InputField* descriptionInput = nullptr;  // the transfer's description

    // Told when a handler's operation has answered (deauthorize at once), with whether it
    // succeeded: for hosts that drive the screen without a person and must know when to go on.
    std::function<void(const std::string& handler, bool succeeded)> onAnswered;

    void Start() override;

    void ButtonAuthorizeGuestTapped();
    void ButtonAuthorizeTapped();
    void ButtonDeauthorizeTapped();
    void ButtonSigupTapped();
    void ButtonGetUserDetailsTapped();
    void ButtonGetAccountsTapped();
    void ButtonGetFirstAccountBalanceTapped();
    void ButtonGetAccountRewardTapped();
    void ButtonAwardZinnetsTapped();
    // The amount must be a whole number that fits 32 bits; anything else is reported on the
    // console and nothing is sent.
    void ButtonTransferTapped();
    void ButtonInitializeTapped();
    void ButtonBuyIAPTapped();

    void OnAuthorizationSuccess();
    void OnAuthorizationFailed(const std::string& error);
    void RefreshUI();

private:
    // Appends "\n" and the message (which starts with "\n" itself).
    void Console(const std::string& message);
    void Answered(const std::string& handler, bool succeeded);
    std::string pendingAuthorization_;
};
