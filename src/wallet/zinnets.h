#pragma once
// The Zinnets wallet client: authorization (registered users through the wallet's pages, guests
// through the game's server token), the user, accounts, balance and reward calls, transfers and
// awards, over the wallet's HTTPS JSON interface.
//
// Every call runs as a routine on the client's object and answers through callbacks on the main
// thread. A call that needs a request answers in a later frame, never inside the call. Nothing is
// thrown to callers; a failed call hands its failure callback one text: the HTTP layer's error
// ("401 Unauthorized", "connection refused: <address>", "timed out after 30 s: <address>", ...), a
// text of the call ("User account not loaded"), or for a reply that does not read as its record
// "Malformed reply: <what is wrong>".
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/http.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "wallet/account.h"
#include "wallet/balance.h"
#include "wallet/reward.h"
#include "wallet/transfer_api_request.h"
#include "wallet/user.h"
#include "wallet/zinnets_session.h"

namespace ZinnetsSDK {

class ZinnetsWebView;

class Zinnets : public Engine::Component {
public:
    using OnAuthorizationStartDelegate = std::function<void()>;
    using OnAuthorizationSuccessDelegate = std::function<void()>;
    using OnAuthorizationFailedDelegate = std::function<void(const std::string& error)>;
    using OnUserDetailsSucessDelegate = std::function<void(const std::shared_ptr<User>& user)>;
    using OnUserDetailsFailedDelegate = std::function<void(const std::string& error)>;
    using OnAccountsSuccessDelegate =
        std::function<void(const std::vector<std::shared_ptr<User::Account>>& accounts)>;
    using OnAccountsFailedDelegate = std::function<void(const std::string& error)>;
    using OnAccountBalanceSuccessDelegate =
        std::function<void(const std::shared_ptr<User::Account::Balance>& balance)>;
    using OnAccountBalanceFailedDelegate = std::function<void(const std::string& error)>;
    using OnAccounRewardSuccessDelegate =
        std::function<void(const std::shared_ptr<User::Account::Reward>& reward)>;
    using OnAccountRewardFailedDelegate = std::function<void(const std::string& error)>;
    using OnTransferSuccessDelegate = ZinnetsSDK::OnTransferSuccessDelegate;
    using OnTransferFailedDelegate = ZinnetsSDK::OnTransferFailedDelegate;
    using OnAwardZinnetsSuccessDelegate = std::function<void(const std::string& transactionHash)>;
    using OnAwardZinnetsFailedDelegate = std::function<void(const std::string& error)>;

    // The text given to failure callbacks of calls made while no session exists (before the first
    // Authorize or AuthorizeGuest of the run, or after Deauthorize).
    static constexpr const char* NOT_AUTHORIZED_ERROR = "Not authorized";
    // The text given to AuthorizeGuest's failure callback instead of making a new guest while the
    // stored one is kept aside for want of its key.
    static constexpr const char* GUEST_KEPT_ASIDE_ERROR =
        "The stored guest account is kept aside until its key file is put back; no new guest was made";

    Zinnets();

    // The live client.
    static Zinnets* Instance;
    // None until the first Authorize or AuthorizeGuest of the run; replaced by each; none again after
    // Deauthorize.
    std::shared_ptr<ZinnetsSession> session;
    // Raised when an authorization really has to start (a page or a guest creation).
    static Engine::Event<> OnAuthorizationStart;
    // The callbacks of the authorization in progress, replaced by each authorization call.
    OnAuthorizationSuccessDelegate OnAuthorizationSuccess;
    OnAuthorizationFailedDelegate OnAuthorizationFailed;
    // Transfers created at the wallet and waiting for their result. A transfer leaves the list when
    // its callback runs, whatever the outcome (a cancel, an auto-approval), so no later deep link or
    // cancel can answer it a second time.
    std::vector<std::shared_ptr<TransferAPIRequest>> currentTransferAPIRequests;

    // Base address of the wallet web site for ZinnetsInit::Instance->environment; empty when there
    // are no settings or the environment is not one of the three.
    static std::string ZINNETS_URL();
    // Base address of the REST API (its path is "/v1"); empty likewise.
    static std::string API_URL();
    // The package identifier followed by "://": the redirect_uri of every wallet page.
    static std::string URL_SCHEME();

    const std::shared_ptr<User>& CurrentUser() const { return currentUser; }
    void SetCurrentUser(std::shared_ptr<User> user) { currentUser = std::move(user); }
    bool IsAuthorized() const;

    void Init();
    void OnDestroy() override;

    // Authorization and tokens.
    void Authorize(OnAuthorizationSuccessDelegate OnSuccessDelegate,
                   OnAuthorizationFailedDelegate OnFailedDelegate, bool forceExternalBrowser);
    void Deauthorize();
    void AuthorizationCodeReceived(const std::string& code);
    void RefreshTokenReceived(const std::string& token);
    Engine::Routine GetRefreshToken(std::string code);
    Engine::Routine GetAccessToken(std::function<void()> OnSuccess = {},
                                   std::function<void(const std::string& error)> OnFailed = {});
    void DeepLink(const std::string& url, bool isExternalBrowser);
    void DeepLinkWebGL(const std::map<std::string, std::string>& urlParams);

    // Guests.
    void AuthorizeGuest(OnAuthorizationSuccessDelegate OnSuccessDelegate,
                        OnAuthorizationFailedDelegate OnFailedDelegate);
    Engine::Routine CreateNewGuestUser();
    void SignUp(OnAuthorizationSuccessDelegate OnSuccessDelegate,
                OnAuthorizationFailedDelegate OnFailedDelegate, bool forceExternalBrowser);

    // User, accounts, balance and rewards. Exactly one callback, in a later frame; a refused or
    // failed request is repeated once after a token refresh.
    void GetUserDetails(OnUserDetailsSucessDelegate OnSuccessDelegate,
                        OnUserDetailsFailedDelegate OnFailedDelegate);
    void GetAccounts(OnAccountsSuccessDelegate OnSuccessDelegate, OnAccountsFailedDelegate OnFailedDelegate);
    void GetAccountBalance(OnAccountBalanceSuccessDelegate OnSuccessDelegate,
                           OnAccountBalanceFailedDelegate OnFailedDelegate);
    void GetAccountReward(OnAccounRewardSuccessDelegate OnSuccessDelegate,
                          OnAccountRewardFailedDelegate OnFailedDelegate);

    // Transfers: a confirmation page, or auto-approval when the settings ask for it.
    void CreateTransfer(std::shared_ptr<TransferAPIRequest> request);

    // Awards from the game's own account to the current user; never retried.
    void AwardZinnets(std::int32_t expectedAmount, OnAwardZinnetsSuccessDelegate OnSuccessDelegate,
                      OnAwardZinnetsFailedDelegate OnFailedDelegate);
    // The same award sent with "Idempotency-Key: idempotencyKey": a wallet that knows the header pays
    // one key once and answers a repeat with the first transaction.
    void AwardZinnets(std::int32_t expectedAmount, const std::string& idempotencyKey,
                      OnAwardZinnetsSuccessDelegate OnSuccessDelegate,
                      OnAwardZinnetsFailedDelegate OnFailedDelegate);

private:
    Engine::Http::Headers AuthorizationHeader() const;
    Engine::Http::ExchangePtr Post(const std::string& url, Engine::Http::Headers headers,
                                   const std::string& body);
    Engine::Http::ExchangePtr Get(const std::string& url, Engine::Http::Headers headers);

    void AuthorizeExternal(bool forceExternalBrowser);
    void AuthorizeEditor();
    void ProcessDeepLink(bool isExternalBrowser, const std::map<std::string, std::string>& urlParams);
    void TransferResultReceived(const std::map<std::string, std::string>& urlParams);
    void TransferCancelled();
    // Opens a wallet page in the web view with this client as its deep-link handler.
    ZinnetsWebView* OpenWalletPage(const std::string& url);
    void CreateCodeEntryPanel();
    Engine::Routine RefuseNewGuest();

    Engine::Routine GetUserDetailsCall(OnUserDetailsSucessDelegate OnSucess,
                                       OnUserDetailsFailedDelegate OnFailed, bool isRetry);
    Engine::Routine GetAccountsCall(OnAccountsSuccessDelegate OnSucess, OnAccountsFailedDelegate OnFailed,
                                    bool isRetry);
    // The balance and reward calls: one record of the user's first account, read from
    // /accounts/<address>/<path>, stored in `field` of the account and handed to `onSuccess`.
    template <class Record>
    Engine::Routine FetchAccountRecord(const char* path, std::shared_ptr<Record> User::Account::*field,
                                       std::function<void(const std::shared_ptr<Record>&)> onSuccess,
                                       std::function<void(const std::string& error)> onFailed, bool isRetry);
    // One GET of the account calls: on success hands the body to `onReply`; a failed first attempt
    // refreshes the token and runs `retry`, or, when the refresh fails, reports this request's own
    // error; a failed retry reports its error.
    Engine::Routine Fetch(std::string url, Engine::Http::Headers headers, bool isRetry,
                          std::function<void(const std::string& body)> onReply,
                          std::function<void(const std::string& error)> onFailed,
                          std::function<void()> retry);
    // The prerequisites: load the user (or, on Zinnets::Instance, the accounts) and wait for the
    // answer. A failure goes to `onFailed` as "Getting user details failed: ..." (or "Getting user
    // accounts failed: ...") and sets `failed`.
    Engine::Routine LoadUser(std::function<void(const std::string& error)> onFailed,
                             std::shared_ptr<bool> failed);
    Engine::Routine LoadAccounts(std::function<void(const std::string& error)> onFailed,
                                 std::shared_ptr<bool> failed);

    // What both transfer creations do with the wallet's reply: read the created request's id and
    // keep the transfer under it. On a reply without one the transfer is finished with the failure.
    Engine::Result<std::string> AcceptCreatedRequest(const std::shared_ptr<TransferAPIRequest>& request,
                                                     const std::string& body);
    Engine::Routine CreateTransferRequestCall(std::shared_ptr<TransferAPIRequest> request, bool isRetry,
                                              bool forceExternalBrowser);
    Engine::Routine CreateAutoApprovedTransferCall(std::shared_ptr<TransferAPIRequest> request, bool isRetry);
    Engine::Routine AutoApproveTransfer(std::shared_ptr<TransferAPIRequest> request);
    void AddOrSwapAPITransferRequest(const std::shared_ptr<TransferAPIRequest>& request);
    // Runs the request's callback once and takes it off the pending list.
    // By value: the request may be an element of the list it is taken off.
    void FinishTransfer(std::shared_ptr<TransferAPIRequest> request, bool succeeded, const std::string& text);

    Engine::Routine AwardZinnetsCall(std::int32_t expectedAward, std::string idempotencyKey,
                                     OnAwardZinnetsSuccessDelegate OnSucess,
                                     OnAwardZinnetsFailedDelegate OnFailed);

    std::shared_ptr<User> currentUser;
    // Pending transfers whose page went to the system browser, oldest first: a cancel that comes
    // back from there belongs to one of them, never to a transfer shown in a web view.
    std::vector<std::shared_ptr<TransferAPIRequest>> transfersInBrowser;
};

// "Malformed reply: " + what is wrong with it.
std::string MalformedReply(const std::string& problem);

}  // namespace ZinnetsSDK
