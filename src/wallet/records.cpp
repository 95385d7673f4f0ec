// Reading and printing the wallet's records: the user, accounts, balance and reward.
#include <cstdio>
#include <limits>

#include "platform/json.h"
#include "wallet/account.h"
#include "wallet/balance.h"
#include "wallet/reward.h"
#include "wallet/user.h"

namespace ZinnetsSDK {

using Engine::Fail;
using Engine::Result;
using Engine::Json::FieldReader;
using Engine::Json::Value;

namespace {

// Shared by Balance::ToJson and AccountValue, so a balance prints alike on its own and inside its
// account.
Value BalanceValue(const User::Account::Balance& b) {
    Value v = Value::Object();
    v.Set("zinnets", b.zinnets).Set("formattedZinnets", b.formattedZinnets);
    v.Set("ethers", b.ethers).Set("formattedEthers", b.formattedEthers);
    return v;
}

Value RewardValue(const User::Account::Reward& r) {
    Value v = Value::Object();
    v.Set("rewardAmount", r.rewardAmount).Set("rewardAmountFormatted", r.rewardAmountFormatted);
    return v;
}

Value AccountValue(const User::Account& a) {
    Value v = Value::Object();
    v.Set("id", a.id).Set("address", a.address).Set("created", FormatDateTime(a.created));
    v.Set("userId", a.userId);
    // An account whose balance or reward is unset still prints both keys, with null as the value.
    v.Set("balance", a.balance ? BalanceValue(*a.balance) : Value());
    v.Set("reward", a.reward ? RewardValue(*a.reward) : Value());
    return v;
}

Value AccountsValue(const std::vector<std::shared_ptr<User::Account>>& accounts) {
    Value list = Value::Array();
    // A null pointer becomes a null entry, so positions in the printed list match those in the
    // vector.
    for (const auto& account : accounts) list.Push(account ? AccountValue(*account) : Value());
    return list;
}

// Reads exactly `count` decimal digits starting at `at`; signs, spaces and a text that ends too
// early are refused. `out` is written only on success. Callers ask for at most four digits, so
// `value` cannot overflow.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

}  // namespace

std::string FormatDateTime(std::chrono::sys_seconds time) {
    using namespace std::chrono;
    // floor goes to the earlier day even before 1970, so the time of day left over is never
    // negative: one second before the epoch prints as 1969-12-31T23:59:59Z.
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

// Walks `at` through the text in stages: date, then optional time, seconds, fraction and offset.
// Each stage moves `at` past what it accepted or refuses the text. Parts left out count as zero
// and a missing offset as UTC, so "2024-05-01" is midnight UTC.
Result<std::chrono::sys_seconds> ParseDateTime(std::string_view text) {
    using namespace std::chrono;
    const auto refused = [] { return Fail("not an ISO 8601 date"); };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The first Digits call proves only four characters, so the length test has to come before
    // text[4] and text[7] are indexed.
    if (!Digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, mo) ||
        text[7] != '-' || !Digits(text, 8, 2, d))
        return refused();
    std::size_t at = 10;
    if (at < text.size() && (text[at] == 'T' || text[at] == 't' || text[at] == ' ')) {
        // Hours need minutes: "2024-05-01T10" is refused. Digits checks its own bounds, but
        // text[at + 3] is indexed directly and needs the size test before it.
        if (!Digits(text, at + 1, 2, h) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !Digits(text, at + 4, 2, mi))
            return refused();
        // Six characters are done: the separator, two digits, the colon and two digits.
        at += 6;
        if (at < text.size() && text[at] == ':') {
            if (!Digits(text, at + 1, 2, s)) return refused();
            at += 3;
            if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
                std::size_t end = at + 1;
                while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
                // A point or comma must be followed by at least one digit.
                if (end == at + 1) return refused();
                at = end;  // fractions of a second are dropped
            }
        }
    }
    int offsetMinutes = 0;
    if (at < text.size()) {
        const char sign = text[at];
        if ((sign == 'Z' || sign == 'z') && at + 1 == text.size()) {
            at += 1;
        } else if (sign == '+' || sign == '-') {
            int oh = 0, om = 0;
            if (!Digits(text, at + 1, 2, oh)) return refused();
            std::size_t next = at + 3;
            // The colon in an offset is optional and so are its minutes: "+02:30", "+0230" and
            // "+02" are all read.
            if (next < text.size() && text[next] == ':') ++next;
            if (next < text.size() && !Digits(text, next, 2, om)) return refused();
            if (next < text.size()) next += 2;
            if (next != text.size() || oh > 23 || om > 59) return refused();
            // "+02:30" gives 150 and "-02:30" gives -150.
            offsetMinutes = (oh * 60 + om) * (sign == '-' ? -1 : 1);
            at = next;
        } else {
            return refused();
        }
    }
    if (at != text.size()) return refused();
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ok() refuses days the calendar lacks, such as 30 February, and month or day 0. Second 60 is
    // let through for leap seconds and carries over in the sum below: 23:59:60 becomes 00:00:00 of
    // the next day.
    if (y < 1 || !date.ok() || h > 23 || mi > 59 || s > 60) return refused();
    // The written time is local to its offset, so subtracting the offset gives UTC: 12:00 at
    // +02:30 is stored as 09:30.
    return sys_days{date} + hours{h} + minutes{mi} + seconds{s} - minutes{offsetMinutes};
}

// Problems from the user's own fields and from its accounts all end up in `fields`, which is
// checked once before returning, so a caller gets a complete user or an error. A missing or null
// "accounts" leaves the list empty.
Result<std::shared_ptr<User>> User::FromJson(std::string_view text) {
    Result<Value> reply = Value::Parse(text);
    if (!reply) return Fail(reply.error());
    auto user = std::make_shared<User>();
    FieldReader fields(*reply, "user");
    fields.Read("userId", user->userId)
        .Read("displayName", user->displayName)
        .Read("email", user->email)
        .Read("emailVerified", user->emailVerified);
    if (std::optional<Value> accounts = reply->Get("accounts");
        fields.Ok() && accounts && !accounts->IsNull()) {
        if (!accounts->IsArray()) fields.Fail("\"accounts\" of user is not a list");
        // Testing Ok() on each round stops at the first bad account, and also skips the loop when
        // "accounts" was not a list. Messages count accounts from 1.
        for (std::size_t i = 0; fields.Ok() && i < accounts->Size(); ++i) {
            auto account = Account::FromJsonValue(accounts->At(i), "account " + std::to_string(i + 1));
            if (!account)
                fields.Fail(account.error());
            else
                user->accounts.push_back(std::move(*account));
        }
    }
    if (!fields.Ok()) return Fail(fields.Error());
    return user;
}

std::string User::ToJson(int indent) const {
    Value v = Value::Object();
    v.Set("userId", userId).Set("displayName", displayName).Set("email", email);
    v.Set("emailVerified", emailVerified).Set("accounts", AccountsValue(accounts));
    return v.Dump(indent);
}

// Adds the balance held and the reward not yet paid out; whichever is unset counts as zero.
std::int64_t User::Account::AvailableZinnets() const {
    const std::int64_t held = balance ? balance->zinnets : 0;
    const std::int64_t pending = reward ? reward->rewardAmount : 0;
    std::int64_t sum = 0;
    // The builtin reports overflow instead of wrapping. A sum can only overflow when both terms
    // have the same sign, so the sign of `pending` alone tells which limit to return: the maximum
    // plus 1 stays at the maximum.
    if (__builtin_add_overflow(held, pending, &sum))
        return pending > 0 ? std::numeric_limits<std::int64_t>::max()
                           : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// `what` names the account in error messages. `balance` and `reward` are not filled from the JSON
// and stay unset here.
Result<std::shared_ptr<User::Account>> User::Account::FromJsonValue(const Value& value,
                                                                    const std::string& what) {
    auto account = std::make_shared<Account>();
    FieldReader fields(value, what);
    std::string created;
    bool hasCreated = false;
    fields.Read("id", account->id).Read("address", account->address).Read("userId", account->userId);
    if (fields.Ok()) {
        // The field is looked up apart from Read because an empty `created` string alone would not
        // tell a missing date from a written "". A missing or null date skips the parsing below
        // and keeps the default, while "" is parsed and refused.
        std::optional<Value> stamp = value.Get("created");
        hasCreated = stamp && !stamp->IsNull();
        fields.Read("created", created);
    }
    if (fields.Ok() && hasCreated) {
        if (Result<std::chrono::sys_seconds> stamp = ParseDateTime(created))
            account->created = *stamp;
        else
            fields.Fail("\"created\" of " + what + " is " + stamp.error());
    }
    if (!fields.Ok()) return Fail(fields.Error());
    return account;
}

// One unreadable account fails the whole list, so a caller never gets a shortened one; an empty
// JSON list succeeds with no accounts.
Result<std::vector<std::shared_ptr<User::Account>>> User::Account::ListFromJson(std::string_view text) {
    Result<Value> reply = Value::Parse(text);
    if (!reply) return Fail(reply.error());
    if (!reply->IsArray()) return Fail("accounts reply is not a JSON list");
    std::vector<std::shared_ptr<Account>> accounts;
    for (std::size_t i = 0; i < reply->Size(); ++i) {
        auto account = FromJsonValue(reply->At(i), "account " + std::to_string(i + 1));
        if (!account) return Fail(account.error());
        accounts.push_back(std::move(*account));
    }
    return accounts;
}

std::string User::Account::ToJson(int indent) const {
    return AccountValue(*this).Dump(indent);
}

// The new balance is handed out only after all four reads have passed, so a failed read never
// exposes a half-filled one.
Result<std::shared_ptr<User::Account::Balance>> User::Account::Balance::FromJson(std::string_view text) {
    Result<Value> reply = Value::Parse(text);
    if (!reply) return Fail(reply.error());
    auto balance = std::make_shared<Balance>();
    FieldReader fields(*reply, "balance");
    fields.Read("zinnets", balance->zinnets)
        .Read("formattedZinnets", balance->formattedZinnets)
        .Read("ethers", balance->ethers)
        .Read("formattedEthers", balance->formattedEthers);
    if (!fields.Ok()) return Fail(fields.Error());
    return balance;
}

std::string User::Account::Balance::ToJson(int indent) const {
    return BalanceValue(*this).Dump(indent);
}

Result<std::shared_ptr<User::Account::Reward>> User::Account::Reward::FromJson(std::string_view text) {
    Result<Value> reply = Value::Parse(text);
    if (!reply) return Fail(reply.error());
    auto reward = std::make_shared<Reward>();
    FieldReader fields(*reply, "reward");
    fields.Read("rewardAmount", reward->rewardAmount)
        .Read("rewardAmountFormatted", reward->rewardAmountFormatted);
    if (!fields.Ok()) return Fail(fields.Error());
    return reward;
}

std::string User::Account::Reward::ToJson(int indent) const {
    return RewardValue(*this).Dump(indent);
}

// Prints accounts in the same form as User::ToJson does, since both go through AccountsValue.
std::string User::Account::ListToJson(const std::vector<std::shared_ptr<Account>>& accounts, int indent) {
    return AccountsValue(accounts).Dump(indent);
}

}  // namespace ZinnetsSDK
