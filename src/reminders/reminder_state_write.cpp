/*
 * Queues the state text while the reminders' lock is held, waits for the write with the lock free,
 * then takes the lock again before answering.
 */
#include "reminders/reminder_state_write.h"

#include "app/app.h"
#include "core/state_file_writer.h"
#include "reminders/reminder_json_write.h"

namespace zorlan::reminders {

core::Status write_state_with_lock_released(const app::App& app, app::AppState& state,
                                            RemindersGuard& guard,
                                            const std::filesystem::path& path,
                                            const ReminderStateFile& file,
                                            const std::string& account_id,
                                            const ReminderAccountState* account) {
  // The text must be built before the release below, because `file` may be the live state that the
  // lock guards.
  const core::QueuedWrite write = app.state_files().writer(path).queue(
      account != nullptr ? state_file_text(file, account_id, *account) : state_file_text(file));
  guard.reset();
  const core::Status written = write.wait();
  if (auto again = state.reminders.lock()) {
    guard.emplace(std::move(*again));
  }
  // A failed write is reported even if the lock was also poisoned, so a caller must test `guard`
  // itself before using the runtime.
  if (!written) {
    return written;
  }
  return guard ? core::Status{} : core::Status(core::err(core::kPoisonedLock));
}

} // namespace zorlan::reminders
