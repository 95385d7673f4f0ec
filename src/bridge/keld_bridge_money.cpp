// Money in flight: each purchase, pack credit and paid continue is an entry of the money journal,
// moved on one step at a time, each step written down before the next one moves money and closed
// only on the other side's answer. Every payment and award carries an idempotency key made from the
// entry, so a step repeated after a lost answer is answered with its first result.
//
//   pack     (store order)   validate -> consume -> award -> closed "credited" -> store confirmed
//   item     (Zinnets)       pay (key: entry) -> grant (key: payment tx) -> closed "granted"
//   continue (Zinnets)       pay (key: entry) -> start -> closed "continued" when the run starts
//
// Open entries are taken on again after every wallet login and, after a failure that may pass, with
// a doubling wait. A paid continue whose run never started (the process ended first) is given back
// through an award keyed by the entry. A grant the backend refuses for good is given back the same
// way.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "bridge/keld_bridge.h"
#include "bridge/money_keys.h"
#include "platform/crash_point.h"
#include "wallet/user.h"
#include "wallet/zinnets.h"

namespace Calvora {

namespace {
using namespace Engine::Backend;
namespace Journal = Engine::MoneyJournal;

constexpr float kLongestRetrySeconds = 60.0f;

nlohmann::json Data(const Journal::Entry& entry) {
    nlohmann::json data = nlohmann::json::parse(entry.data, nullptr, false);
    return data.is_object() ? data : nlohmann::json::object();
}

std::string Text(const nlohmann::json& data, const char* key) {
    auto it = data.find(key);
    return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t Number(const nlohmann::json& data, const char* key, std::int64_t otherwise) {
    auto it = data.find(key);
    return it != data.end() && it->is_number_integer() ? it->get<std::int64_t>() : otherwise;
}

// Answers that may change on a later try; any other error is the backend's last word.
bool BackendMayPass(const BackendError& error) {
    return error.code == ErrorCode::ServiceUnavailable || error.code == ErrorCode::NotLoggedIn ||
           error.code == ErrorCode::TitleIdNotSet || error.code == ErrorCode::Unknown;
}

BackendError NoBackend() {
    return {ErrorCode::ServiceUnavailable, "No game backend", "No game backend client is installed"};
}
}  // namespace

void KeldBridge::StepEntry(JournalEntry entry) {
    if (stepping_.count(entry.key)) return;
    if (entry.kind == "pack") return StepPack(entry);
    if (entry.kind == "item") return StepItem(entry);
    if (entry.kind == "continue") return StepContinue(std::move(entry));
    Engine::Debug::LogError("Money journal: entry " + entry.key + " of unknown kind '" + entry.kind + "'");
}

bool KeldBridge::Advance(JournalEntry& entry, const std::string& step) {
    entry.step = step;
    if (Journal::Update(entry)) return true;
    Engine::Debug::LogError("Money journal: entry " + entry.key + " cannot be moved on to " + step);
    return false;
}

void KeldBridge::CloseEntry(const JournalEntry& entry, const std::string& outcome) {
    if (!Journal::Update(entry) || !Journal::Close(entry.key, outcome))
        Engine::Debug::LogError("Money journal: entry " + entry.key + " cannot be closed");
    replayFailures_ = 0;
    if (entry.kind == "item") buying_.erase(entry.product);
}

void KeldBridge::StepFailed(const JournalEntry& entry, const std::string& why) {
    Engine::Debug::LogWarning("Money journal: " + entry.kind + " " + entry.key + " at " + entry.step +
                              " will be tried again: " + why);
    if (replayScheduled_) return;
    replayScheduled_ = true;
    const float wait = std::min(kLongestRetrySeconds,
                                journalRetrySeconds * std::pow(2.0f, static_cast<float>(replayFailures_)));
    ++replayFailures_;
    StartCoroutine(ReplayLater(wait));
}

Engine::Routine KeldBridge::ReplayLater(float seconds) {
    co_await Engine::WaitForSecondsRealtime{seconds};
    replayScheduled_ = false;
    ReplayJournal();
}

void KeldBridge::ReplayJournal() {
    const std::string user = currentUser ? currentUser->userId : std::string();
    for (JournalEntry& entry : Journal::Entries(true)) {
        // The continue being paid for now is this run's to deliver.
        if (entry.key == continueStarting_) continue;
        // A payment is settled only with the wallet user who made it, never paid back to another.
        const std::string payer = Text(Data(entry), "user");
        if (!payer.empty() && payer != user) continue;
        if (entry.kind == "item") buying_.insert(entry.product);
        StepEntry(std::move(entry));
    }
}

// --- Real-money packs -----------------------------------------------------------------------------

void KeldBridge::StepPack(const JournalEntry& entry) {
    if (entry.step == "validate") return ValidatePack(entry);
    if (entry.step == "consume") return ConsumePurchased(entry);
    if (entry.step == "award") return AwardZinnets(entry, "credited");
    Engine::Debug::LogError("Money journal: pack " + entry.key + " at unknown step '" + entry.step + "'");
}

void KeldBridge::ValidatePack(const JournalEntry& entry) {
    Client* backend = DefaultClient();
    if (!backend) return StepFailed(entry, NoBackend().report);
    const nlohmann::json data = Data(entry);
    stepping_.insert(entry.key);
    backend->ValidateStoreReceipt(
        {.currencyCode = Text(data, "currencyCode"),
         .purchasePrice = static_cast<std::uint32_t>(Number(data, "purchasePrice", 0)),
         .receiptJson = Text(data, "receiptJson"),
         .signature = Text(data, "signature"),
         .catalogVersion = {}},
        Bound([this, captured = entry](const ValidateStoreReceiptResult& result) {
            JournalEntry held = captured;
            stepping_.erase(held.key);
            Engine::Debug::Log("Validation successful!");
            Engine::CrashPoint("pack-validated");
            const auto granted =
                std::find_if(result.items.begin(), result.items.end(),
                             [&](const InventoryRecord& r) { return r.itemId == held.product; });
            if (granted == result.items.end()) {
                StepFailed(held, "the validation granted no " + held.product);
                return;
            }
            held.instance = granted->itemInstanceId;
            nlohmann::json updated = Data(held);
            updated["uses"] = granted->remainingUses.value_or(1);
            held.data = updated.dump();
            if (Advance(held, "consume")) ConsumePurchased(held);
        }),
        Bound([this, captured = entry](const BackendError& error) {
            const JournalEntry& held = captured;
            stepping_.erase(held.key);
            Engine::Debug::Log("Validation failed: " + error.report);
            if (BackendMayPass(error)) return StepFailed(held, error.report);
            // Refused for good: nothing was granted, so the store gives the money back.
            CloseEntry(held, "refused: " + error.message);
            if (m_StoreController) m_StoreController->RefundPendingPurchase(held.key);
            CloseStorePurchase(PurchaseStatus::Fail);
        }));
}

void KeldBridge::ConsumePurchased(const JournalEntry& entry) {
    Client* backend = DefaultClient();
    if (!backend) return StepFailed(entry, NoBackend().report);
    stepping_.insert(entry.key);
    const auto uses = static_cast<std::int32_t>(Number(Data(entry), "uses", 1));
    backend->ConsumeItem(
        {.itemInstanceId = entry.instance, .consumeCount = uses},
        Bound([this, captured = entry](const ConsumeItemResult& r) {
            JournalEntry held = captured;
            stepping_.erase(held.key);
            Engine::Debug::Log("Successfully consumed: {\"ItemInstanceId\":\"" + r.itemInstanceId +
                               "\",\"RemainingUses\":" + std::to_string(r.remainingUses) + "}");
            Engine::CrashPoint("pack-consumed");
            if (Advance(held, "award")) AwardZinnets(held, "credited");
        }),
        Bound([this, captured = entry](const BackendError& error) {
            JournalEntry held = captured;
            stepping_.erase(held.key);
            // Gone from the inventory: this held's consume went through and its answer was lost.
            if (error.code == ErrorCode::ItemInstanceNotFound) {
                if (Advance(held, "award")) AwardZinnets(held, "credited");
                return;
            }
            OnVantaroError(error);
            StepFailed(held, error.report);
        }));
}

void KeldBridge::AwardZinnets(const JournalEntry& entry, const std::string& outcome) {
    ZinnetsSDK::Zinnets* wallet = ZinnetsSDK::Zinnets::Instance;
    if (!wallet) {
        LogMessage("OnAwardZinnetsFailed: No wallet client", false);
        CloseStorePurchase(PurchaseStatus::Fail);
        return StepFailed(entry, "no wallet client");
    }
    stepping_.insert(entry.key);
    wallet->AwardZinnets(static_cast<std::int32_t>(entry.amount), "award:" + entry.key,
                         Bound([this, captured = entry, outcome](const std::string& hash) {
                             JournalEntry held = captured;
                             stepping_.erase(held.key);
                             Engine::CrashPoint(held.kind == "pack" ? "pack-awarded" : "refund-awarded");
                             held.tx = hash;
                             if (held.kind == "pack") return PackCredited(held, hash);
                             CloseEntry(held, outcome);
                             LogMessage("Zinnets given back: " + hash, false);
                             RefreshUserBalance();
                         }),
                         Bound([this, captured = entry](const std::string& error) {
                             const JournalEntry& held = captured;
                             stepping_.erase(held.key);
                             LogMessage("OnAwardZinnetsFailed: " + error, false);
                             if (held.kind == "pack") CloseStorePurchase(PurchaseStatus::Fail);
                             StepFailed(held, error);
                         }));
}

void KeldBridge::PackCredited(const JournalEntry& entry, const std::string& hash) {
    CloseEntry(entry, "credited");
    Engine::CrashPoint("pack-closed");
    // Only now does the store learn that what it sold has been delivered.
    if (m_StoreController && entry.key.rfind("instance:", 0) != 0)
        m_StoreController->ConfirmPendingPurchase(entry.key);
    LogMessage("Zinnets awarded: " + hash, false);
    RefreshUserBalance();
    CloseStorePurchase(PurchaseStatus::Success);
}

// --- Zinnets payments -----------------------------------------------------------------------------

void KeldBridge::PayEntry(const JournalEntry& entry) {
    stepping_.insert(entry.key);
    const std::string description =
        entry.kind == "continue" ? "Extra Life" : Text(Data(entry), "description");
    PayZinnets(static_cast<std::int32_t>(entry.amount), description, entry.key,
               Bound([this, captured = entry](const std::string& hash) {
                   JournalEntry held = captured;
                   stepping_.erase(held.key);
                   Engine::CrashPoint(held.kind + "-paid");
                   held.tx = hash;
                   const bool starting = held.key == continueStarting_;
                   if (!Advance(held, held.kind == "item" ? "grant" : "start")) return;
                   Engine::CrashPoint(held.kind + "-pay-recorded");
                   RefreshUserBalance();
                   if (held.kind == "item") return VantaroPurchase(held);
                   if (starting) {
                       isContinuedGame = true;
                       if (continuePaid_) continuePaid_();
                       return;
                   }
                   // Paid for a run that is gone: the player gets the Zinnets back.
                   AwardZinnets(held, "given back");
               }),
               Bound([this, captured = entry](const std::string& error) {
                   const JournalEntry& held = captured;
                   stepping_.erase(held.key);
                   const bool starting = held.key == continueStarting_;
                   if (starting) continueStarting_.clear();
                   if (MayPass(error)) {
                       StepFailed(held, error);
                   } else {
                       CloseEntry(held, "not paid: " + error);
                   }
                   if (held.kind == "item") return UpdatePurchaseStatus(PurchaseStatus::Fail);
                   if (starting) {
                       LogMessage("Zinnets Transaction fail: " + error, false);
                       if (onContinueFailed) onContinueFailed();
                   }
               }));
}

void KeldBridge::StepItem(const JournalEntry& entry) {
    if (entry.step == "pay") return PayEntry(entry);
    if (entry.step == "grant") return VantaroPurchase(entry);
    if (entry.step == "refund") return AwardZinnets(entry, "given back");
    Engine::Debug::LogError("Money journal: item " + entry.key + " at unknown step '" + entry.step + "'");
}

void KeldBridge::VantaroPurchase(const JournalEntry& entry) {
    Client* backend = DefaultClient();
    if (!backend) return StepFailed(entry, NoBackend().report);
    stepping_.insert(entry.key);
    backend->PurchaseItem({.catalogVersion = Text(Data(entry), "catalogVersion"),
                           .itemId = entry.product,
                           .price = 0,
                           .virtualCurrency = std::string(kCurrencyGrant),
                           .idempotencyKey = entry.tx},
                          Bound([this, captured = entry](const PurchaseItemResult& result) {
                              JournalEntry held = captured;
                              stepping_.erase(held.key);
                              Engine::CrashPoint("item-granted");
                              if (!result.items.empty()) held.instance = result.items.front().itemInstanceId;
                              CloseEntry(held, "granted");
                              UpdatePurchaseStatus(PurchaseStatus::Success);
                              FetchUserInventory();
                          }),
                          Bound([this, captured = entry](const BackendError& error) {
                              JournalEntry held = captured;
                              stepping_.erase(held.key);
                              Engine::Debug::LogError(error.message);
                              if (BackendMayPass(error)) {
                                  UpdatePurchaseStatus(PurchaseStatus::Fail);
                                  return StepFailed(held, error.report);
                              }
                              // The Zinnets are paid and the item will never come: they go back to the
                              // player.
                              UpdatePurchaseStatus(PurchaseStatus::Fail);
                              if (Advance(held, "refund")) AwardZinnets(held, "given back");
                          }));
}

// --- Paid continues -------------------------------------------------------------------------------

void KeldBridge::StepContinue(JournalEntry entry) {
    if (entry.step == "pay") return PayEntry(entry);
    if (entry.step == "start" || entry.step == "refund") {
        // Its run never started: the continue is given back as Zinnets.
        if (entry.step == "start" && !Advance(entry, "refund")) return;
        return AwardZinnets(entry, "given back");
    }
    Engine::Debug::LogError("Money journal: continue " + entry.key + " at unknown step '" + entry.step + "'");
}

void KeldBridge::ContinuedRunStarted() {
    if (continueStarting_.empty()) return;
    const std::optional<JournalEntry> entry = Journal::Find(continueStarting_);
    continueStarting_.clear();
    if (!entry || !entry->IsOpen() || entry->step != "start") return;
    Engine::CrashPoint("continue-starting");
    CloseEntry(*entry, "continued");
}

}  // namespace Calvora
