#pragma once

// Folding the server's answer into one account's replica: the answered operation leaves the
// queue, a deletion by the server wins or the local reminder comes back under a new id, the
// snapshot replaces the replica and the operations still queued are applied again on top.

#include "core/result.h"
#include "reminders/reminder_records.h"
#include "reminders/reminder_routines.h"

#include <optional>

namespace zorlan::reminders {

enum class ConflictOutcome : std::uint8_t { Recreated, DeletionWon };
const char* conflict_text(ConflictOutcome outcome); // "recreated", "deletion_won"

inline constexpr const char* kConflictRecreationRef = "conflict_recreation";

core::Result<ConflictOutcome> fold_deleted_operation_chain(ReminderAccountState& account,
                                                           const ReminderOperationResult& result,
                                                           Instant now);

// The whole reconciliation of one account, in place; on failure the account may be partly
// changed, so callers work on a copy.
core::Result<std::optional<ConflictOutcome>>
reconcile_account(ReminderAccountState& account,
                  const std::optional<ReminderOperationResult>& result,
                  const ReminderSnapshotResponse& snapshot, Instant now);

} // namespace zorlan::reminders
