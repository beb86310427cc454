// Choosing the active account and reading its state.

#include "app/app.h"
#include "app/app_state.h"
#include "core/guarded.h"
#include "core/random_uuid.h"
#include "reminders/assistant_tutorial_access.h"
#include "reminders/reminder_commands.h"
#include "reminders/reminder_follow_ups.h"
#include "reminders/reminder_json_write.h"
#include "reminders/reminder_operations.h"
#include "reminders/reminder_routines.h"
#include "reminders/reminder_state_write.h"
#include "reminders/reminder_store.h"

#include <algorithm>

namespace zorlan::reminders {
namespace {

// Strips whitespace from both ends. For " a1\n", `first` is 1 and the last kept index is 2, so the
// length is 2 - 1 + 1 = 2 and the result is "a1".
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  // Text that is empty or all whitespace has no first character to keep, and substr would throw on
  // a start of npos.
  if (first == std::string::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
}

// Clears the active account and the tutorial fields only; the account records in `runtime.state`
// stay. Callers hold the reminders' lock.
void sign_out(ReminderRuntime& runtime) {
  runtime.active_account.reset();
  runtime.tutorial.reset();
  runtime.acknowledged_tutorial_id.reset();
}

// Members still worth acknowledging: their reminder exists at their generation, unacknowledged.
bool still_due(const ReminderAccountState& account, const ReminderDeliveryMember& member) {
  auto it = account.reminders.find(member.reminder_id);
  // A member at generation 4 is due while its reminder is at 4 and the acknowledged generation is
  // not 4. A reminder rescheduled to 5 drops it.
  return it != account.reminders.end() &&
         it->second.schedule_generation == member.schedule_generation &&
         it->second.acknowledged_schedule_generation != member.schedule_generation;
}

// The card should have dismissed itself while the account was inactive or the application closed.
bool card_expired(const ReminderAccountState& account, std::uint64_t now_ms) {
  const auto& deadline = account.delivery.auto_dismiss_at_ms;
  // The deadline itself counts as passed: 5000 is expired at 5000 but not at 4999. A card without
  // a deadline never expires.
  return deadline && *deadline <= static_cast<std::int64_t>(now_ms);
}

// An expired card the user never answered counts as answered by the user: one acknowledgement
// per member still due.
core::Status expire_card(ReminderAccountState& account, Instant now) {
  // Can fail after it has already pruned `visible`, so the caller passes a copy of the account and
  // drops it on failure.
  ReminderDeliveryState& delivery = account.delivery;
  std::erase_if(delivery.visible,
                [&](const ReminderDeliveryMember& m) { return !still_due(account, m); });
  if (delivery.visible.empty()) {
    delivery.auto_dismiss_at_ms.reset();
  }
  auto stamp = now_rfc3339(now);
  if (!stamp) {
    return core::err(stamp.error());
  }
  // Acknowledgements never restore a reminder, so no restore source is needed.
  static const ReminderMap kNoRestoreSource;
  // Iterates over a copy because apply_optimistic_operation gets the whole account to change,
  // including the list being walked.
  const std::vector<ReminderDeliveryMember> members = delivery.visible;
  for (const ReminderDeliveryMember& member : members) {
    ReminderOperation acknowledge;
    acknowledge.kind = OperationKind::Acknowledge;
    acknowledge.operation_id = core::random_uuid();
    acknowledge.reminder_id = member.reminder_id;
    acknowledge.actor = {"user", std::nullopt};
    // still_due has just shown that this equals the reminder's current generation.
    acknowledge.base_schedule_generation = member.schedule_generation;
    apply_optimistic_operation(account, acknowledge, kNoRestoreSource, *stamp);
    // Queued only after it was applied, since the move empties `acknowledge`.
    account.pending_operations.push_back(std::move(acknowledge));
  }
  return {};
}

} // namespace

// Signs in to an account or, without an id, out of reminders. An expired card is settled and saved
// first, so a failed save never leaves the account active.
core::Result<std::string> activate_reminder_account(app::App& app, app::AppState& state,
                                                    ReminderServices services,
                                                    const std::optional<std::string>& account_id,
                                                    std::uint64_t account_epoch) {
  // Taken before the reminders' lock: the tutorial's lock never nests inside it.
  if (auto run = services.tutorial.running_run();
      run && (!account_id || run->account_id != account_id)) {
    services.tutorial.interrupt();
  }
  // An id of only blanks signs out just like a missing one.
  const bool signing_out = !account_id || trimmed(*account_id).empty();
  std::optional<ReminderAccountState> answer;
  {
    // Locked before the state and held through the write, which lets go of the state lock: another
    // command that takes this lock cannot slip in its own change meanwhile.
    auto serial = state.reminders_commit.lock();
    if (!serial) {
      return core::err(core::kPoisonedLock);
    }
    auto guard = state.reminders.lock();
    if (!guard) {
      return core::err(core::kPoisonedLock);
    }
    ReminderRuntime& runtime = **guard;
    if (runtime.unavailable) {
      return core::err("reminder state unavailable: " + *runtime.unavailable);
    }
    if (!signing_out) {
      const std::string id = trimmed(*account_id);
      const std::uint64_t now_ms = app.clock().wall_ms();
      // Creates an empty record when the account is seen for the first time.
      ReminderAccountState& current = runtime.state.accounts[id];
      if (card_expired(current, now_ms)) {
        // The change is made on a copy, and memory takes it over only once the file is written.
        ReminderAccountState next = copy_for_change(current);
        if (auto expired = expire_card(next, instant_of_ms(now_ms)); !expired) {
          return core::err(expired.error());
        }
        auto path = state_path(app.folders());
        core::Status written = path ? write_state_with_lock_released(app, state, guard, *path,
                                                                     runtime.state, id, &next)
                                    : core::Status(core::err(path.error()));
        if (!written) {
          // The page that asked stays signed out of reminders until an activation succeeds.
          if (guard) {
            // The write may come back without the lock, and the runtime may be touched only while
            // it is held.
            sign_out(runtime);
          }
          // Releases the state lock before the follow-ups run.
          guard.reset();
          services.follow_ups.refresh_delivery_window();
          services.follow_ups.emit_timing_state();
          return core::err(written.error());
        }
        current = std::move(next);
      }
      runtime.active_account = ActiveAccount{id, account_epoch};
      // Copied under the lock so that the JSON can be built after both locks are gone.
      answer = runtime.state.accounts[id];
    } else {
      sign_out(runtime);
    }
  }
  services.follow_ups.refresh_delivery_window();
  services.follow_ups.emit_timing_state();
  services.follow_ups.reschedule_after();
  // Signing out answers with the JSON literal null.
  return answer ? account_state_json(*answer) : std::string("null");
}

// Reads without changing the active account itself: ensure_active_account checks the id and epoch,
// and its error goes back to the page. The JSON is built while the lock is still held.
core::Result<std::string> get_reminder_account_state(app::AppState& state,
                                                     const std::string& account_id,
                                                     std::uint64_t account_epoch) {
  auto guard = state.reminders.lock();
  if (!guard) {
    return core::err(core::kPoisonedLock);
  }
  auto account = ensure_active_account(**guard, account_id, account_epoch);
  if (!account) {
    return core::err(account.error());
  }
  return account_state_json(**account);
}

} // namespace zorlan::reminders
