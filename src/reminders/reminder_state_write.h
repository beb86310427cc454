#pragma once

// Writing the reminder state file from inside a change. The bytes are taken under the reminders'
// lock and the lock is let go for the write itself, so no window that reads reminders waits on
// the disk. Every change that writes holds AppState::reminders_commit from before it takes the
// reminders' lock until it has committed, or undone itself after a failed write: nothing else
// changes the stored state while the lock is free.

#include "app/app_state.h"
#include "core/guarded.h"
#include "core/result.h"
#include "reminders/reminder_records.h"

#include <filesystem>
#include <optional>
#include <string>

namespace zorlan::app {
class App;
}

namespace zorlan::reminders {

using RemindersGuard = std::optional<core::Guarded<ReminderRuntime>::Guard>;

// Writes `file`, with `account_id`'s state replaced by `*account` when one is given, through the
// file's one writer, releasing `guard` for the write. On return `guard` holds the lock again, or
// is empty when the lock was poisoned meanwhile: the answer is then the poisoned-lock text,
// unless the write itself failed.
core::Status write_state_with_lock_released(const app::App& app, app::AppState& state,
                                            RemindersGuard& guard,
                                            const std::filesystem::path& path,
                                            const ReminderStateFile& file,
                                            const std::string& account_id = {},
                                            const ReminderAccountState* account = nullptr);

} // namespace zorlan::reminders
