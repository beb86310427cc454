/*
 * Fills the in-memory reminder state from the state file and guards later access to one account's
 * part of it. initialize() reads, parses and repairs the file before it takes the lock, then
 * stores either the state or the reason it cannot be used. While that reason is set,
 * ensure_active_account() refuses every request.
 */
#include "reminders/reminder_store.h"

#include "core/files.h"
#include "core/log.h"
#include "core/state_file_limits.h"
#include "reminders/reminder_json_read.h"
#include "reminders/reminder_routines.h"

#include <fmt/format.h>

namespace zorlan::reminders {
namespace {

constexpr std::string_view kArea = "reminders";

// The card a file brings is shown again for a full lifetime when it has no dismissal time.
void repair_delivery(ReminderStateFile& file, std::uint64_t now_ms) {
  for (auto& [id, account] : file.accounts) {
    ReminderDeliveryState& delivery = account.delivery;
    // Queued members do not survive a load; only the visible card is carried over.
    delivery.queued.clear();
    if (delivery.visible.empty()) {
      delivery.auto_dismiss_at_ms.reset();
    } else if (!delivery.auto_dismiss_at_ms) {
      // Counted from the load, not from when the card first appeared: loaded at 1,000,000 ms, it
      // ends at 1,600,000 ms. A dismissal time already in the file is kept, even one in the past.
      delivery.auto_dismiss_at_ms = static_cast<std::int64_t>(now_ms) + kCardLifetimeMs;
    }
  }
}

// The file's state, nullopt when there is none, or why it cannot be used.
core::Result<std::optional<ReminderStateFile>> load(const std::filesystem::path& path,
                                                    std::uint64_t now_ms) {
  // A link, a pipe or an oversized file is refused unread, and so is never overwritten.
  auto bytes = core::read_state_file(path, core::kReminderStateFileLimit);
  if (!bytes) {
    // A missing file is a normal first start and must stay distinct from an error, which would
    // mark the state unavailable.
    if (bytes.error().fault == core::StateFileFault::Missing) {
      return std::optional<ReminderStateFile>{};
    }
    return core::err(bytes.error().text);
  }
  auto file = read_state_file_text(*bytes);
  if (!file) {
    return core::err(file.error().to_string());
  }
  if (file->schema_version != kSchemaVersion) {
    return core::err(
        fmt::format("unsupported reminder state schema version {}", file->schema_version));
  }
  // Runs only on a file of the supported version, and changes the copy in memory, not the file.
  repair_delivery(*file, now_ms);
  return std::optional<ReminderStateFile>(std::move(*file));
}

} // namespace

void initialize(const core::Result<core::AppFolders>& folders, std::uint64_t now_ms,
                core::Guarded<ReminderRuntime>& runtime) {
  auto path = state_path(folders);
  if (!path) {
    core::log_error(kArea, "failed to resolve state path", path.error());
    return;
  }
  // Read before the lock is taken: a window may read reminders meanwhile.
  auto loaded = load(*path, now_ms);
  auto guard = runtime.lock();
  if (!guard) {
    core::log_line(kArea, "state lock poisoned during initialization");
    return;
  }
  // The state stays as it was and only the reason is recorded; the scheduler also checks it and
  // arms no timer.
  if (!loaded) {
    core::log_error(kArea, "refusing to overwrite unreadable state", loaded.error());
    (*guard)->unavailable = loaded.error();
    return;
  }
  (*guard)->state = loaded->value_or(ReminderStateFile{});
  (*guard)->unavailable.reset();
}

core::Result<ReminderAccountState*> ensure_active_account(ReminderRuntime& runtime,
                                                          std::string_view account_id,
                                                          std::uint64_t account_epoch) {
  if (runtime.unavailable) {
    return core::err(fmt::format("reminder state unavailable: {}", *runtime.unavailable));
  }
  if (!runtime.active_account) {
    return core::err("no active reminder account");
  }
  // The id alone is not enough: a command issued under epoch 4 is refused once the same account is
  // active under epoch 5.
  if (runtime.active_account->account_id != account_id ||
      runtime.active_account->account_epoch != account_epoch) {
    return core::err("stale reminder account epoch");
  }
  // The pointer leads into the runtime's own map, so it must not be used after the lock is
  // released or forget_account() has erased the entry.
  return &runtime.state.accounts[std::string(account_id)];
}

bool forget_account(ReminderRuntime& runtime, std::string_view account_id) {
  if (runtime.active_account && runtime.active_account->account_id == account_id) {
    runtime.active_account.reset();
    runtime.tutorial.reset();
    runtime.acknowledged_tutorial_id.reset();
  }
  const auto found = runtime.state.accounts.find(std::string(account_id));
  if (found == runtime.state.accounts.end()) {
    // False means that no stored entry existed; the active account may still have been signed out
    // above.
    return false;
  }
  runtime.state.accounts.erase(found);
  return true;
}

} // namespace zorlan::reminders
