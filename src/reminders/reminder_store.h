#pragma once

// Loading the replica at start-up, and the gate through which account-bound commands reach an
// account's state.

#include "core/app_folders.h"
#include "core/guarded.h"
#include "core/result.h"
#include "reminders/reminder_runtime.h"

#include <cstdint>
#include <string_view>

namespace zorlan::reminders {

inline constexpr std::int64_t kCardLifetimeMs = 600'000;

// Reads the state file once. Missing: empty, nothing written. Unreadable or of another
// version: unavailable until the process ends, so nothing ever overwrites it. Every outcome is
// logged, none is returned.
void initialize(const core::Result<core::AppFolders>& folders, std::uint64_t now_ms,
                core::Guarded<ReminderRuntime>& runtime);

// The account's state, inserted empty in memory when it has none; the caller holds the lock.
core::Result<ReminderAccountState*> ensure_active_account(ReminderRuntime& runtime,
                                                          std::string_view account_id,
                                                          std::uint64_t account_epoch);

// Drops everything kept for `account_id` (its reminders, the operations not yet sent, the card),
// signing it out first when it is the active account. The caller holds the lock and writes the
// file; true when there was anything to drop.
bool forget_account(ReminderRuntime& runtime, std::string_view account_id);

} // namespace zorlan::reminders
