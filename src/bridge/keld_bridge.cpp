// The bridge's core: the singleton, the start routine, the wallet login flows, user details, the
// balance refresh and the message log.
#include "bridge/keld_bridge.h"

#include <random>

#include "platform/text.h"
#include "wallet/balance.h"
#include "wallet/zinnets.h"
#include "wallet/zinnets_session.h"

namespace Calvora {

// Set by the first bridge's Awake and cleared by its OnDestroy. In between, the static operations
// reach the live bridge through it; outside that time it is null and they must cope.
KeldBridge* KeldBridge::_instance = nullptr;

namespace {
constexpr const char* kDeviceIdKey = "DeviceUniqueIdentifier";

// Null when there is no wallet client, so callers check it before use; the login, user and balance
// requests report that as an ordinary failure.
ZinnetsSDK::Zinnets* Wallet() {
    return ZinnetsSDK::Zinnets::Instance;
}
}  // namespace

std::string_view LoginStatusName(LoginStatus status) {
    switch (status) {
        case LoginStatus::None:
            return "None";
        case LoginStatus::Started:
            return "Started";
        case LoginStatus::Success:
            return "Success";
        case LoginStatus::Fail:
            return "Fail";
    }
    // Reached only by a value outside the enumeration, such as one cast from 7.
    return "";
}

std::string_view PurchaseStatusName(PurchaseStatus status) {
    switch (status) {
        case PurchaseStatus::None:
            return "None";
        case PurchaseStatus::Begin:
            return "Begin";
        case PurchaseStatus::Success:
            return "Success";
        case PurchaseStatus::Fail:
            return "Fail";
    }
    return "";
}

std::string_view CurrencyTypeName(CurrencyType type) {
    return type == CurrencyType::ZN ? "ZN" : "RM";
}

std::string DeviceUniqueIdentifier() {
    std::string id = Engine::PlayerPrefs::GetString(kDeviceIdKey);
    if (!id.empty()) return id;
    // Not the engine's seeded source: seeded runs must not share one id, nor shift the game's draws.
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    // Each draw gives one hex digit, 4 bits, so 32 of them make a 128-bit id.
    for (int i = 0; i < 32; ++i) id += kHex[device() % 16];
    Engine::PlayerPrefs::SetString(kDeviceIdKey, id);
    return id;
}

// --- Properties -----------------------------------------------------------------------------------

bool KeldBridge::IsGuest() {
    // With no live bridge the static getters give a neutral answer: not a guest, no user, a
    // balance of 0, no profile.
    return _instance && _instance->isGuest;
}

std::shared_ptr<ZinnetsSDK::User> KeldBridge::CurrentUser() {
    return _instance ? _instance->currentUser : nullptr;
}

std::int64_t KeldBridge::Balance() {
    return _instance ? _instance->balance : 0;
}

std::optional<Engine::Backend::PlayerProfileRecord> KeldBridge::PlayerProfile() {
    return _instance ? _instance->playerProfile : std::nullopt;
}

// --- Lifecycle ------------------------------------------------------------------------------------

void KeldBridge::Awake() {
    if (_instance && _instance != this) {
        // The flag is needed besides Destroy: Start checks it, so a duplicate that still gets that
        // call does not sign in a second time.
        duplicate_ = true;
        Engine::Destroy(&gameObject());
        return;
    }
    _instance = this;
    // A continue reloads the game scene and then reads this bridge.
    if (!gameObject().Parent()) gameObject().DontDestroyOnLoad();
    // The registrations refer to flowSeams_, a member of this bridge, so OnDestroy resets them
    // while it still exists. A duplicate returns above and registers nothing.
    gameOverSeam_.emplace(flowSeams_);
    continuedRunSeam_.emplace(flowSeams_);
}

void KeldBridge::Start() {
    if (duplicate_) return;
    StartCoroutine(StartRoutine());
}

void KeldBridge::OnDestroy() {
    // The store must not call a destroyed listener.
    if (Engine::Store::Client* store = Engine::Store::DefaultClient()) store->Forget(this);
    // A duplicate stops here; going on would clear the live bridge's pointer and leave the static
    // operations without a target.
    if (_instance != this) return;
    _instance = nullptr;
    gameOverSeam_.reset();
    continuedRunSeam_.reset();
}

void KeldBridge::FlowSeams::SetLeaderboardStats(int playerHighScore) {
    // The class name is required: a plain SetLeaderboardStats would find this struct's own method
    // and call itself without end.
    KeldBridge::SetLeaderboardStats(playerHighScore);
}

void KeldBridge::FlowSeams::StartGameOver(const std::string& score, Callback home, Callback withZinnets,
                                          Callback withAds, Callback failed) {
    KeldBridge::StartGameOver(score, std::move(home), std::move(withZinnets), std::move(withAds),
                              std::move(failed));
}

bool KeldBridge::FlowSeams::IsContinuedGame() {
    // The run data asks once as a run starts: a continue paid for is delivered by that start.
    if (_instance) _instance->ContinuedRunStarted();
    return KeldBridge::IsContinuedGame();
}

Engine::Routine KeldBridge::StartRoutine() {
    // Names and prices are paired by position and the longer list's surplus is ignored: three
    // names with two prices give two awards. emplace keeps the first amount when a name is
    // repeated. The keys take the form "com.keld.productname.name".
    for (std::size_t i = 0; i < itemNames.size() && i < itemPrices.size(); ++i)
        awardAmounts.emplace(storeNamespace + "." + itemNames[i], itemPrices[i]);
    // The title is set before the wait and Authenticate, because the backend sign-in that follows
    // needs it.
    if (auto* backend = Engine::Backend::DefaultClient()) backend->SetTitleId(vantaroTitleId);
    co_await Engine::WaitForSeconds{0.5f};
    isStartupSequence = true;
    Authenticate();
}

// --- Login flows ----------------------------------------------------------------------------------

void KeldBridge::Authenticate() {
    LogMessage("Starting with Authentication", false);
    // A development run signs in under the fixed custom id, so it never touches a device's player.
    if (Engine::Application::IsEditor())
        AuthenticateEditor();
    else
        VantaroSignInWithGoogle();
}

void KeldBridge::AuthenticateZinnets() {
    ZinnetsSDK::Zinnets* wallet = Wallet();
    if (!wallet) {
        ZinnetsLoginFailure("No wallet client");
        return;
    }
    // This path ends without a login: neither ZinnetsLoginSuccess nor ZinnetsLoginFailure is
    // called from here.
    if (deauthorizeByDefault) {
        wallet->Deauthorize();
        return;
    }
    const ZinnetsSDK::ZinnetsSession session;
    if (session.IsAuthorized()) {
        if (session.IsGuestSession()) {
            Engine::Debug::Log("Guest login");
            // The flags are set before the wallet is asked, since a successful login hands them to
            // the OnLogin listeners through GetUserDetailsSuccess.
            isNeverAuthorized = true;
            isGuest = true;
        } else {
            Engine::Debug::Log("Previous logged in as user");
            isNeverAuthorized = false;
            isGuest = false;
        }
        // Both answers go through Bound, so one that arrives after this bridge is destroyed is
        // dropped instead of touching freed memory.
        wallet->Authorize(Bound([this] { ZinnetsLoginSuccess(); }),
                          Bound([this](const std::string& e) { ZinnetsLoginFailure(e); }), false);
    } else {
        Engine::Debug::Log("First time, unauthorized");
        isNeverAuthorized = true;
        isGuest = true;
        wallet->AuthorizeGuest(Bound([this] { ZinnetsLoginSuccess(); }),
                               Bound([this](const std::string& e) { ZinnetsLoginFailure(e); }));
    }
}

void KeldBridge::ZinnetsLogin(bool loginAsGuest) {
    if (_instance) _instance->Login(loginAsGuest);
}

// The login a player asks for, as opposed to AuthenticateZinnets at start-up. A guest login goes
// on with an authorized session if there is one and asks for a guest otherwise; a user login first
// drops the current authorization. Started is raised before the wallet is checked, so listeners
// see it followed by Fail when there is no client.
void KeldBridge::Login(bool loginAsGuest) {
    isNeverAuthorized = false;
    SetLoginStatus(LoginStatus::Started);
    ZinnetsSDK::Zinnets* wallet = Wallet();
    if (!wallet) {
        ZinnetsLoginFailure("No wallet client");
        return;
    }
    auto success = Bound([this] { ZinnetsLoginSuccess(); });
    auto failure = Bound([this](const std::string& e) { ZinnetsLoginFailure(e); });
    if (loginAsGuest) {
        if (ZinnetsSDK::ZinnetsSession().IsAuthorized())
            wallet->Authorize(success, failure, false);
        else
            wallet->AuthorizeGuest(success, failure);
        isGuest = true;
    } else {
        wallet->Deauthorize();
        wallet->Authorize(success, failure, true);
        isGuest = false;
    }
}

// Runs after every successful login, at start-up or later. The user details, balance and inventory
// requests are independent: none waits here for another's answer. The start-up flag is lowered
// before the inventory is asked for, so that request no longer counts as part of the start-up
// chain.
void KeldBridge::ZinnetsLoginSuccess() {
    SetLoginStatus(LoginStatus::Success);
    GetUserDetails();
    RefreshUserBalance();
    isStartupSequence = false;
    FetchUserInventory();
}

void KeldBridge::ZinnetsLoginFailure(const std::string& error) {
    Engine::Debug::LogError("Login Failure: " + error);
    // Only this error is explained to the player, through LogMessage; others go to the log alone.
    // Listeners get the Fail status in both cases.
    if (error == ZinnetsSDK::Zinnets::GUEST_KEPT_ASIDE_ERROR)
        LogMessage(
            "Your wallet account cannot be opened: its key file prefs.key is missing or damaged. Put the "
            "key back and restart the game to get your Zinnets back.",
            true);
    SetLoginStatus(LoginStatus::Fail);
}

void KeldBridge::ZinnetsLogout() {
    if (ZinnetsSDK::Zinnets* wallet = Wallet()) wallet->Deauthorize();
}

// --- User and balance -----------------------------------------------------------------------------

void KeldBridge::GetUserDetails() {
    ZinnetsSDK::Zinnets* wallet = Wallet();
    if (!wallet) {
        GetUserDetailsFailure("No wallet client");
        return;
    }
    wallet->GetUserDetails(Bound([this](const std::shared_ptr<User>& user) { GetUserDetailsSuccess(user); }),
                           Bound([this](const std::string& e) { GetUserDetailsFailure(e); }));
}

void KeldBridge::GetUserDetailsSuccess(const std::shared_ptr<User>& user) {
    // Stored first, so the journal replay and the OnLogin listeners already find this user through
    // CurrentUser.
    currentUser = user;
    // Logged in: money this user left in flight, in an earlier run or a failed call, is taken on again.
    ReplayJournal();
    if (OnLogin.HasSubscribers()) OnLogin.Raise(isNeverAuthorized, isGuest, user);
}

void KeldBridge::GetUserDetailsFailure(const std::string& error) {
    Engine::Debug::LogError("Zinnets User Details: " + error);
}

void KeldBridge::RefreshUserBalance() {
    // The -1 goes out before the request, so an answer given at once still comes last and
    // listeners end on the real balance.
    if (OnBalanceUpdated.HasSubscribers()) OnBalanceUpdated.Raise(-1);
    if (_instance) _instance->GetUserBalance();
}

void KeldBridge::GetUserBalance() {
    ZinnetsSDK::Zinnets* wallet = Wallet();
    if (!wallet) {
        OnAccountBalanceFailure("No wallet client");
        return;
    }
    // A successful answer without a record counts as a balance of 0.
    wallet->GetAccountBalance(Bound([this](const std::shared_ptr<User::Account::Balance>& record) {
                                  OnAccountBalanceSuccess(record ? record->zinnets : 0);
                              }),
                              Bound([this](const std::string& e) { OnAccountBalanceFailure(e); }));
}

void KeldBridge::OnAccountBalanceSuccess(std::int64_t zinnets) {
    // Stored before the event, so a listener that calls Balance, directly or by refreshing a shop
    // row, reads the new amount.
    balance = zinnets;
    if (OnBalanceUpdated.HasSubscribers()) OnBalanceUpdated.Raise(balance);
}

void KeldBridge::OnAccountBalanceFailure(const std::string& error) {
    // The last known balance is kept and no event is raised.
    Engine::Debug::LogError("Zinnets Account Balance: " + error);
}

// --- Messages -------------------------------------------------------------------------------------

void KeldBridge::LogMessage(const std::string& text, bool isError) {
    // Messages carry the services' error texts; the player sees nothing a server could steer.
    const std::string message = Engine::Text::Printable(text);
    // The log and the listeners both get the cleaned text, not the original.
    if (isError)
        Engine::Debug::LogError(message);
    else
        Engine::Debug::Log(message);
    if (OnMessageUpdate.HasSubscribers()) OnMessageUpdate.Raise(message, isError);
}

void KeldBridge::SetLoginStatus(LoginStatus status) {
    // The status is not kept anywhere, so a listener that subscribes later learns nothing until
    // the next change.
    if (OnLoginStatusChanged.HasSubscribers()) OnLoginStatusChanged.Raise(status);
}

}  // namespace Calvora
