#pragma once
// Helpers of the money journal's steps: fresh keys for payments, and which failures may pass.
#include <cstdint>
#include <string>

#include "platform/money_journal.h"

namespace Calvora {

// A new journal entry at its first step.
Engine::MoneyJournal::Entry NewEntry(std::string key, std::string kind, std::string product,
                                     std::int64_t amount, std::string step);

// 32 random hex digits.
std::string RandomKey();

// True for a failure that says nothing about the other side's answer (no connection, a timeout, a
// server error): the step is tried again. Any other failure is the other side's answer.
bool MayPass(const std::string& error);

}  // namespace Calvora
