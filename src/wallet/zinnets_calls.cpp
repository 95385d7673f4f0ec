// The user, accounts, balance and reward calls, each retried once after a token refresh.
#include "platform/log.h"
#include "wallet/zinnets.h"
#include "wallet/zinnets_internal.h"

namespace ZinnetsSDK {

namespace {
// Reported when the accounts were loaded without an error but there is still no account to ask
// about.
constexpr const char* kNoAccount = "User account not loaded";
}

void Zinnets::GetUserDetails(OnUserDetailsSucessDelegate OnSuccessDelegate,
                             OnUserDetailsFailedDelegate OnFailedDelegate) {
    // The final false marks a first attempt, which may refresh the token and repeat once. The
    // repeat passes true, and that is what ends the chain.
    StartCoroutine(GetUserDetailsCall(Detail::OrNothing(std::move(OnSuccessDelegate)),
                                      Detail::OrNothing(std::move(OnFailedDelegate)), false));
}

void Zinnets::GetAccounts(OnAccountsSuccessDelegate OnSuccessDelegate,
                          OnAccountsFailedDelegate OnFailedDelegate) {
    StartCoroutine(GetAccountsCall(Detail::OrNothing(std::move(OnSuccessDelegate)),
                                   Detail::OrNothing(std::move(OnFailedDelegate)), false));
}

void Zinnets::GetAccountBalance(OnAccountBalanceSuccessDelegate OnSuccessDelegate,
                                OnAccountBalanceFailedDelegate OnFailedDelegate) {
    // The path and the member pointer belong together: "balance" is both the last step of the
    // address and the source of the record kept in Account::balance. GetAccountReward pairs
    // "rewards" with Account::reward in the same way.
    StartCoroutine(FetchAccountRecord<User::Account::Balance>(
        "balance", &User::Account::balance, Detail::OrNothing(std::move(OnSuccessDelegate)),
        Detail::OrNothing(std::move(OnFailedDelegate)), false));
}

void Zinnets::GetAccountReward(OnAccounRewardSuccessDelegate OnSuccessDelegate,
                               OnAccountRewardFailedDelegate OnFailedDelegate) {
    StartCoroutine(FetchAccountRecord<User::Account::Reward>(
        "rewards", &User::Account::reward, Detail::OrNothing(std::move(OnSuccessDelegate)),
        Detail::OrNothing(std::move(OnFailedDelegate)), false));
}

// Runs one attempt and settles it in one of three ways: the body goes to onReply, a failed repeat
// reports its error, and a failed first attempt refreshes the token and runs retry. If the first
// attempt gets "401 Unauthorized" and the refresh then times out, the caller sees the 401, not the
// timeout.
Engine::Routine Zinnets::Fetch(std::string url, Engine::Http::Headers headers, bool isRetry,
                               std::function<void(const std::string& body)> onReply,
                               std::function<void(const std::string& error)> onFailed,
                               std::function<void()> retry) {
    Engine::Http::ExchangePtr exchange = Get(url, std::move(headers));
    Engine::Routine awaited = Detail::WhenDone(exchange, true);
    co_await std::move(awaited);
    // Copied, not referenced, because the lambda below keeps the text until the refresh has ended,
    // which can be after this routine and its exchange are gone.
    const std::string error = exchange->Error();
    if (error.empty()) {
        Detail::LogReply(exchange->Body());
        // A reply that arrived but does not parse is handled inside onReply and is never repeated;
        // a new token would not change its form.
        onReply(exchange->Body());
    } else if (isRetry) {
        Engine::Debug::LogError(error);
        onFailed(error);
    } else {
        // Whatever the failure, refresh once and repeat; a refresh that fails reports this error.
        StartCoroutine(
            GetAccessToken(std::move(retry), [onFailed, error](const std::string&) { onFailed(error); }));
    }
}

Engine::Routine Zinnets::LoadUser(std::function<void(const std::string& error)> onFailed,
                                  std::shared_ptr<bool> failed) {
    // The wait is on this flag and not on the started routine, because a failed first attempt
    // starts its repeat as a separate routine and the first one may end before any answer exists.
    // The flag is shared, so the callbacks can set it whenever they run.
    auto done = std::make_shared<bool>(false);
    StartCoroutine(GetUserDetailsCall([done](const std::shared_ptr<User>&) { *done = true; },
                                      [done, failed, onFailed](const std::string& error) {
                                          // The caller is told first, then failed is set, and done
                                          // comes last. The waiting routine goes on once done is
                                          // true and must find failed already decided. A typical
                                          // text is "Getting user details failed: 401
                                          // Unauthorized".
                                          onFailed("Getting user details failed: " + error);
                                          *failed = true;
                                          *done = true;
                                      },
                                      false));
    while (!*done) co_await Engine::EndOfFrame{};
}

Engine::Routine Zinnets::LoadAccounts(std::function<void(const std::string& error)> onFailed,
                                      std::shared_ptr<bool> failed) {
    auto done = std::make_shared<bool>(false);
    // The accounts are loaded by the live client when there is one, and it is that client's user
    // who receives them. The callers look at their own currentUser again afterwards.
    Zinnets* client = Instance ? Instance : this;
    client->StartCoroutine(
        client->GetAccountsCall([done](const std::vector<std::shared_ptr<User::Account>>&) { *done = true; },
                                [done, failed, onFailed](const std::string& error) {
                                    onFailed("Getting user accounts failed: " + error);
                                    *failed = true;
                                    *done = true;
                                },
                                false));
    while (!*done) co_await Engine::EndOfFrame{};
}

Engine::Routine Zinnets::GetUserDetailsCall(OnUserDetailsSucessDelegate OnSucess,
                                            OnUserDetailsFailedDelegate OnFailed, bool isRetry) {
    if (!session) {
        // Waiting a frame keeps the promise that callbacks never run inside the call, even when no
        // request is made.
        co_await Engine::NextFrame{};
        Engine::Debug::LogError(NOT_AUTHORIZED_ERROR);
        OnFailed(NOT_AUTHORIZED_ERROR);
        co_return;
    }
    Engine::Http::Headers headers = AuthorizationHeader();
    // The token is read on each attempt, so the repeat started below carries the one that the
    // refresh has just stored.
    headers["Authorization"] = "Bearer " + session->AccessToken();
    Engine::Routine awaited = Fetch(
        API_URL() + "/me", std::move(headers), isRetry,
        [this, OnSucess, OnFailed](const std::string& body) {
            Engine::Result<std::shared_ptr<User>> user = User::FromJson(body);
            if (!user) {
                Engine::Debug::LogError(MalformedReply(user.error()));
                OnFailed(MalformedReply(user.error()));
                return;
            }
            // The same user read again keeps the accounts a call running beside this one loaded;
            // otherwise a balance call could find them gone, depending on which reply came first.
            if (currentUser && (*user)->accounts.empty() && currentUser->userId == (*user)->userId)
                (*user)->accounts = currentUser->accounts;
            // Stored before the callback, so code in the callback that asks CurrentUser() sees the
            // new record.
            currentUser = std::move(*user);
            OnSucess(currentUser);
        },
        OnFailed,
        [this, OnSucess, OnFailed] { StartCoroutine(GetUserDetailsCall(OnSucess, OnFailed, true)); });
    co_await std::move(awaited);
}

Engine::Routine Zinnets::GetAccountsCall(OnAccountsSuccessDelegate OnSucess,
                                         OnAccountsFailedDelegate OnFailed, bool isRetry) {
    if (!session) {
        co_await Engine::NextFrame{};
        Engine::Debug::LogError(NOT_AUTHORIZED_ERROR);
        OnFailed(NOT_AUTHORIZED_ERROR);
        co_return;
    }
    // Taken before the user is loaded, so a refresh made meanwhile is used only by the retry.
    Engine::Http::Headers headers = AuthorizationHeader();
    headers["Authorization"] = "Bearer " + session->AccessToken();
    // The accounts are kept inside the user record, so one must exist before they can be stored.
    // If loading it fails, OnFailed has already run and this routine just ends.
    if (!currentUser) {
        auto failed = std::make_shared<bool>(false);
        Engine::Routine awaited = LoadUser(OnFailed, failed);
        co_await std::move(awaited);
        if (*failed) co_return;
    }
    Engine::Routine awaited = Fetch(
        API_URL() + "/accounts", std::move(headers), isRetry,
        [this, OnSucess, OnFailed](const std::string& body) {
            auto accounts = User::Account::ListFromJson(body);
            if (!accounts) {
                Engine::Debug::LogError(MalformedReply(accounts.error()));
                OnFailed(MalformedReply(accounts.error()));
                return;
            }
            if (!currentUser) {  // deauthorized while the accounts were on their way
                OnFailed(NOT_AUTHORIZED_ERROR);
                return;
            }
            // The whole list is replaced. Account records a caller still holds stay valid through
            // their shared pointers, but later calls fill the new ones.
            currentUser->accounts = std::move(*accounts);
            OnSucess(currentUser->accounts);
        },
        OnFailed, [this, OnSucess, OnFailed] { StartCoroutine(GetAccountsCall(OnSucess, OnFailed, true)); });
    co_await std::move(awaited);
}

// The template is defined in this source file, so it can be instantiated only here; the balance
// and reward calls above are its two uses. Another record type needs a FromJson like theirs and a
// shared pointer field in Account.
template <class Record>
Engine::Routine Zinnets::FetchAccountRecord(const char* path, std::shared_ptr<Record> User::Account::*field,
                                            std::function<void(const std::shared_ptr<Record>&)> onSuccess,
                                            std::function<void(const std::string& error)> onFailed,
                                            bool isRetry) {
    // An empty list counts as not loaded, so a user without accounts causes a new accounts request
    // on each call.
    if (!currentUser || currentUser->accounts.empty()) {
        auto failed = std::make_shared<bool>(false);
        Engine::Routine awaited = LoadAccounts(onFailed, failed);
        co_await std::move(awaited);
        if (*failed) co_return;
    }
    // Tested again because a successful load can still bring an empty list, and the user can be
    // cleared during the wait. Without this test front() would be called on an empty vector.
    if (!currentUser || currentUser->accounts.empty()) {
        onFailed(kNoAccount);
        co_return;
    }
    // The reply handler keeps this pointer, so the record lands in the account that was asked
    // about even if the user's list is replaced while the request runs.
    std::shared_ptr<User::Account> account = currentUser->accounts.front();
    Engine::Routine awaited = Fetch(
        API_URL() + "/accounts/" + Detail::PathSegment(account->address) + "/" + path, AuthorizationHeader(),
        isRetry,
        [account, field, onSuccess, onFailed](const std::string& body) {
            // The static type decides how the body is read: Balance::FromJson for "balance",
            // Reward::FromJson for "rewards". On a malformed body the account keeps its previous
            // record.
            Engine::Result<std::shared_ptr<Record>> record = Record::FromJson(body);
            if (!record) {
                Engine::Debug::LogError(MalformedReply(record.error()));
                onFailed(MalformedReply(record.error()));
                return;
            }
            (*account).*field = std::move(*record);
            onSuccess((*account).*field);
        },
        onFailed,
        [this, path, field, onSuccess, onFailed] {
            // The repeat starts from the top and picks the first account anew. The path is
            // captured as a bare pointer, so callers must pass text that lives as long as the
            // routines, such as a string literal.
            StartCoroutine(FetchAccountRecord<Record>(path, field, onSuccess, onFailed, true));
        });
    co_await std::move(awaited);
}

}  // namespace ZinnetsSDK
