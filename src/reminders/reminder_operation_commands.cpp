// Committing an operation and folding in the server's answer.

#include "app/app.h"
#include "app/app_state.h"
#include "core/guarded.h"
#include "core/json_writer.h"
#include "reminders/reminder_change_prep.h"
#include "reminders/reminder_commands.h"
#include "reminders/reminder_follow_ups.h"
#include "reminders/reminder_json_write.h"
#include "reminders/reminder_operations.h"
#include "reminders/reminder_reconciliation.h"
#include "reminders/reminder_routines.h"
#include "reminders/reminder_state_write.h"
#include "reminders/reminder_store.h"

#include <algorithm>

namespace zorlan::reminders {
namespace {

// Both callers run this after their lock scope has closed and only once the state was written, so
// a failed change triggers none of these steps.
void follow_up(ReminderServices services) {
  services.follow_ups.refresh_delivery_window();
  services.follow_ups.emit_timing_state();
  services.follow_ups.reschedule_after();
}

} // namespace

// Reads the clock once, so the instant and its text stamp describe the same moment. It runs before
// a lock is taken, and a failure here leaves the account untouched.
core::Result<PreparedChange> prepare_change(app::App& app) {
  const Instant now = instant_of_ms(app.clock().wall_ms());
  auto stamp = now_rfc3339(now);
  if (!stamp) {
    return core::err(stamp.error());
  }
  auto path = state_path(app.folders());
  if (!path) {
    return core::err(path.error());
  }
  return PreparedChange{now, std::move(*stamp), std::move(*path)};
}

// Applies the operation to the account in memory, queues it, writes the file and answers with the
// resulting account.
core::Result<std::string> commit_reminder_operation(app::App& app, app::AppState& state,
                                                    ReminderServices services,
                                                    const std::string& account_id,
                                                    std::uint64_t account_epoch,
                                                    const ReminderOperation& operation) {
  if (auto valid = validate_operation(operation); !valid) {
    return core::err(valid.error());
  }
  auto prepared = prepare_change(app);
  if (!prepared) {
    return core::err(prepared.error());
  }
  std::string answer;
  {
    // Taken before state.reminders, in the same order in both functions, since opposite orders
    // could deadlock. It stays held while the write lets go of the other lock, which keeps a
    // second change from starting in between.
    auto serial = state.reminders_commit.lock();
    if (!serial) {
      return core::err(core::kPoisonedLock);
    }
    auto guard = state.reminders.lock();
    if (!guard) {
      return core::err(core::kPoisonedLock);
    }
    ReminderRuntime& runtime = **guard;
    auto active = ensure_active_account(runtime, account_id, account_epoch);
    if (!active) {
      return core::err(active.error());
    }
    // Only what is still queued is compared: the server may see an operation id again later.
    const auto& queued = (*active)->pending_operations;
    // Makes a repeat harmless: an equal operation still in the queue gets the current account as
    // its answer, with no second entry, write or follow-up. The same id with other contents is an
    // error.
    if (auto same = std::find_if(
            queued.begin(), queued.end(),
            [&](const ReminderOperation& op) { return op.operation_id == operation.operation_id; });
        same != queued.end()) {
      if (*same == operation) {
        return account_state_json(**active);
      }
      return core::err("operationId already used with different parameters");
    }
    // Applied in place (the account may hold thousands of reminders) and undone if the write
    // fails; a reader may see it while it is being written.
    ReminderAccountState& account = **active;
    // Has to be made before the operation is applied, while the account still holds what a failed
    // write must bring back.
    OperationUndo undo(account, operation);
    // Nothing the account lacks now can be restored from its own reminders.
    static const ReminderMap kNoRestoreSource;
    apply_optimistic_operation(account, operation, kNoRestoreSource, prepared->stamp);
    // Queued even without local effect: the server decides.
    account.pending_operations.push_back(operation);
    if (auto written =
            write_state_with_lock_released(app, state, guard, prepared->path, runtime.state);
        !written) {
      // The write gives up the lock for a while, and the guard may come back without it. The
      // account is shared, so it is only touched when the lock is held again.
      if (guard) {
        undo.restore(account);
      }
      return core::err(written.error());
    }
    // Built inside the block because `account` refers to shared state; `answer` itself is declared
    // outside so that it outlives the locks.
    answer = account_state_json(account);
  }
  follow_up(services);
  return answer;
}

// Works on a copy, unlike commit_reminder_operation: the shared account is replaced only after the
// write succeeded, so an earlier failure needs no undo.
core::Result<std::string>
apply_reminder_sync_response(app::App& app, app::AppState& state, ReminderServices services,
                             const std::string& account_id, std::uint64_t account_epoch,
                             const std::optional<ReminderOperationResult>& result,
                             const ReminderSnapshotResponse& snapshot) {
  auto prepared = prepare_change(app);
  if (!prepared) {
    return core::err(prepared.error());
  }
  std::string answer;
  {
    auto serial = state.reminders_commit.lock();
    if (!serial) {
      return core::err(core::kPoisonedLock);
    }
    auto guard = state.reminders.lock();
    if (!guard) {
      return core::err(core::kPoisonedLock);
    }
    ReminderRuntime& runtime = **guard;
    auto active = ensure_active_account(runtime, account_id, account_epoch);
    if (!active) {
      return core::err(active.error());
    }
    ReminderAccountState account = copy_for_change(**active);
    // The result has two layers: an error ends the change, while success may still hold no
    // conflict, which is answered as null.
    auto conflict = reconcile_account(account, result, snapshot, prepared->now);
    if (!conflict) {
      return core::err(conflict.error());
    }
    // Written from the copy before it is moved into the runtime. If the write then fails, this
    // text is dropped and the error returned.
    core::json::Writer w(answer, core::json::Style::Compact);
    w.begin_object();
    w.key("account");
    write_account_state(w, account);
    w.key("conflictOutcome");
    *conflict ? w.string(conflict_text(**conflict)) : w.null();
    w.end_object();
    // runtime.state still holds the old account here, so the id and the changed copy are passed
    // along to take its place in the file.
    if (auto written = write_state_with_lock_released(app, state, guard, prepared->path,
                                                      runtime.state, account_id, &account);
        !written) {
      return core::err(written.error());
    }
    **active = std::move(account);
  }
  follow_up(services);
  return answer;
}

} // namespace zorlan::reminders
