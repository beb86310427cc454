/*
 * Rebuilds an account from the server's snapshot without losing local operations still waiting for
 * an answer. reconcile_account settles the answered operation, swaps in the snapshot, replays the
 * remaining queue through apply_optimistic_operation and filters the card last, against the
 * reminders that result. The fold must run before the reminders are cleared, because it needs the
 * local record; a recreated reminder gets past the clearing only through the create it queues.
 */
#include "reminders/reminder_reconciliation.h"

#include "reminders/reminder_operations.h"

#include <algorithm>

namespace zorlan::reminders {

const char* conflict_text(ConflictOutcome outcome) {
  return outcome == ConflictOutcome::Recreated ? "recreated" : "deletion_won";
}

core::Result<ConflictOutcome> fold_deleted_operation_chain(ReminderAccountState& account,
                                                           const ReminderOperationResult& result,
                                                           Instant now) {
  std::optional<Reminder> local;
  if (auto it = account.reminders.find(result.reminder_id); it != account.reminders.end()) {
    local = std::move(it->second);
    account.reminders.erase(it);
  }
  // The actor is copied now because the erase below destroys the answered operation. The system
  // actor stands when that operation is no longer queued.
  ReminderModificationActor actor{"system", std::string(kConflictRecreationRef)};
  const auto answered = std::find_if(
      account.pending_operations.begin(), account.pending_operations.end(),
      [&](const ReminderOperation& op) { return op.operation_id == result.operation_id; });
  if (answered != account.pending_operations.end()) {
    actor = answered->actor;
  }
  // Everything queued for this reminder goes, not just the answered operation, since the rest
  // would address a reminder the server has deleted.
  std::erase_if(account.pending_operations,
                [&](const ReminderOperation& op) { return op.reminder_id == result.reminder_id; });
  remove_all_members(account.delivery, result.reminder_id);
  if (!local) {
    return ConflictOutcome::DeletionWon;
  }
  auto due = parse_trigger_at(local->trigger_at);
  if (!due) {
    return core::err(due.error());
  }
  // Only an unacknowledged reminder still in the future comes back. One due at 10:00 is given up
  // when now is exactly 10:00, and recreated when now is 09:59.
  if (local->acknowledged_schedule_generation == local->schedule_generation || *due <= now) {
    return ConflictOutcome::DeletionWon;
  }
  auto stamp = now_rfc3339(now);
  if (!stamp) {
    return core::err(stamp.error());
  }
  Reminder recreated = *local;
  // Both new ids derive from the answered operation's id, with different prefixes to keep reminder
  // and operation apart.
  recreated.id = deterministic_uuid("reminder-recreate:" + result.operation_id);
  recreated.schedule_generation = 1;
  recreated.acknowledged_schedule_generation.reset();
  recreated.created_at = *stamp;
  recreated.updated_at = *stamp;
  ReminderOperation create;
  create.kind = OperationKind::Create;
  create.operation_id = deterministic_uuid("reminder-recreate-operation:" + result.operation_id);
  create.reminder_id = recreated.id;
  create.actor = std::move(actor);
  create.content = recreated.content;
  create.trigger_at = recreated.trigger_at;
  create.source = recreated.source;
  account.reminders.insert_or_assign(recreated.id, std::move(recreated));
  account.pending_operations.push_back(std::move(create));
  return ConflictOutcome::Recreated;
}

core::Result<std::optional<ConflictOutcome>>
reconcile_account(ReminderAccountState& account,
                  const std::optional<ReminderOperationResult>& result,
                  const ReminderSnapshotResponse& snapshot, Instant now) {
  // Taken before anything is touched, so a failure here leaves the account unchanged.
  auto stamp = now_rfc3339(now);
  if (!stamp) {
    return core::err(stamp.error());
  }
  // Copied before the fold, so a recreated reminder is not in it and its queued create builds the
  // record from its own fields, at generation 1.
  const ReminderMap restore_source = account.reminders;
  std::optional<ConflictOutcome> conflict;
  if (result) {
    if (result->outcome == OperationOutcome::Deleted) {
      auto folded = fold_deleted_operation_chain(account, *result, now);
      if (!folded) {
        return core::err(folded.error());
      }
      conflict = *folded;
    } else {
      // Applied and stale answers are treated alike: the snapshot below brings whatever state the
      // server settled on.
      std::erase_if(account.pending_operations, [&](const ReminderOperation& op) {
        return op.operation_id == result->operation_id;
      });
    }
  }
  account.reminders.clear();
  for (const Reminder& reminder : snapshot.reminders) {
    account.reminders.insert_or_assign(reminder.id, reminder);
  }
  // Local records vanish here; the replay adds one for each operation that still applies and is
  // not already in the server's history.
  account.modification_records = snapshot.modification_records;
  const std::vector<ReminderOperation> queued = account.pending_operations;
  for (const ReminderOperation& op : queued) {
    // The result is ignored: an operation that no longer fits changes no reminder but stays
    // queued.
    apply_optimistic_operation(account, op, restore_source, *stamp);
  }
  // A member survives only if its reminder exists, is at the same generation and is unacknowledged
  // there. This also catches changes that came with the snapshot: a member at 2 goes when the
  // reminder arrives at 3.
  std::erase_if(account.delivery.visible, [&](const ReminderDeliveryMember& m) {
    auto it = account.reminders.find(m.reminder_id);
    return it == account.reminders.end() ||
           it->second.schedule_generation != m.schedule_generation ||
           it->second.acknowledged_schedule_generation == m.schedule_generation;
  });
  if (account.delivery.visible.empty()) {
    account.delivery.auto_dismiss_at_ms.reset();
  }
  return conflict;
}

} // namespace zorlan::reminders
