/*
 * Validates one reminder operation and plays it onto an account's reminders, card members and
 * history. validate_operation looks only at the operation's own fields; whether it still fits the
 * account is decided by apply_optimistic_operation, which refuses by returning false. Card
 * members, acknowledgements and the base of a snooze or acknowledge all name a schedule
 * generation, and comparing it with the reminder's current one tells stale ones apart. To be able
 * to back out, build an OperationUndo before applying, or apply to the result of copy_for_change.
 * Nothing here appends to pending_operations.
 */
#include "reminders/reminder_operations.h"

#include "core/uuid_text.h"
#include "reminders/reminder_routines.h"

#include <algorithm>
#include <limits>

namespace zorlan::reminders {
namespace {

constexpr std::size_t kMaxActorRefBytes = 512;

// Empty text counts as blank too. Only ASCII whitespace is looked for, so a non-breaking space
// passes as content.
bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

// Stays at the maximum instead of wrapping to 0, the value validate_operation rejects as a base
// generation.
std::uint64_t next_generation(std::uint64_t generation) {
  return generation == std::numeric_limits<std::uint64_t>::max() ? generation : generation + 1;
}

// An acknowledgement holds for one generation only: acknowledged 2 with schedule 3 is not
// acknowledged, and an empty optional never equals a number.
bool acknowledged(const Reminder& r) {
  return r.acknowledged_schedule_generation == r.schedule_generation;
}

void clear_dismissal_when_empty(ReminderDeliveryState& delivery) {
  if (delivery.visible.empty()) {
    delivery.auto_dismiss_at_ms.reset();
  }
}

void record_change(ReminderAccountState& account, const ReminderOperation& op,
                   const std::string& now) {
  // An operation id is recorded once. When queued operations are replayed over a server snapshot,
  // the snapshot's history may already hold the id, and a second record would duplicate it.
  const bool known = std::any_of(
      account.modification_records.begin(), account.modification_records.end(),
      [&](const ReminderModificationRecord& r) { return r.operation_id == op.operation_id; });
  if (known) {
    return;
  }
  ReminderModificationRecord record{op.operation_id, op.reminder_id, kind_text(op.kind),
                                    op.actor,        std::nullopt,   now};
  // Looked up after the change, so the revision is the resulting one; after a delete nothing is
  // found and the result stays empty.
  if (auto it = account.reminders.find(op.reminder_id); it != account.reminders.end()) {
    const Reminder& r = it->second;
    record.result = ReminderRevision{r.content, r.trigger_at, r.schedule_generation,
                                     r.acknowledged_schedule_generation};
  }
  account.modification_records.push_back(std::move(record));
}

core::Status check_trigger(const std::optional<std::string>& trigger_at) {
  if (!trigger_at || !parse_trigger_at(*trigger_at)) {
    return core::err("invalid triggerAt");
  }
  return {};
}

} // namespace

// The room is reserved before the lists are assigned, because copying a vector does not carry over
// spare capacity: 20000 records get space for at least 20016. Every field is copied by hand, so a
// field added to ReminderAccountState must be added here as well.
ReminderAccountState copy_for_change(const ReminderAccountState& account) {
  constexpr std::size_t kRoom = 16;
  ReminderAccountState copy;
  copy.pending_operations.reserve(account.pending_operations.size() + kRoom);
  copy.modification_records.reserve(account.modification_records.size() + kRoom);
  copy.pending_operations = account.pending_operations;
  copy.modification_records = account.modification_records;
  copy.reminders = account.reminders;
  copy.delivery = account.delivery;
  copy.tutorial_handoff = account.tutorial_handoff;
  return copy;
}

// Must be built before the operation is applied. An absent reminder is remembered as an empty
// reminder_, which tells restore to erase it.
OperationUndo::OperationUndo(const ReminderAccountState& account, const ReminderOperation& op)
    : reminder_id_(op.reminder_id), delivery_(account.delivery),
      pending_(account.pending_operations.size()), records_(account.modification_records.size()) {
  if (auto it = account.reminders.find(op.reminder_id); it != account.reminders.end()) {
    reminder_ = it->second;
  }
}

// Cuts both lists back to their old lengths, which is right only if they have just been appended
// to since construction: a queue of 3 that grew to 4 returns to 3, but a removed or reordered
// entry would not come back.
void OperationUndo::restore(ReminderAccountState& account) {
  if (reminder_) {
    account.reminders.insert_or_assign(reminder_id_, *reminder_);
  } else {
    account.reminders.erase(reminder_id_);
  }
  account.delivery = delivery_;
  account.pending_operations.resize(pending_);
  account.modification_records.resize(records_);
}

void remove_members(ReminderDeliveryState& delivery, std::string_view reminder_id,
                    std::uint64_t generation) {
  std::erase_if(delivery.visible, [&](const ReminderDeliveryMember& m) {
    return m.reminder_id == reminder_id && m.schedule_generation == generation;
  });
  clear_dismissal_when_empty(delivery);
}

void remove_all_members(ReminderDeliveryState& delivery, std::string_view reminder_id) {
  std::erase_if(delivery.visible,
                [&](const ReminderDeliveryMember& m) { return m.reminder_id == reminder_id; });
  clear_dismissal_when_empty(delivery);
}

core::Status validate_operation(const ReminderOperation& op) {
  if (!core::parse_uuid(op.operation_id)) {
    return core::err("operationId must be a UUID");
  }
  if (!core::parse_uuid(op.reminder_id)) {
    return core::err("reminderId must be a UUID");
  }
  if (op.actor.kind != "ai" && op.actor.kind != "user" && op.actor.kind != "system") {
    return core::err("unsupported reminder modification actor kind");
  }
  // The limit counts bytes, not characters: 256 two-byte characters just fit. An absent reference
  // is accepted, a blank one is not.
  if (op.actor.actor_ref &&
      (is_blank(*op.actor.actor_ref) || op.actor.actor_ref->size() > kMaxActorRefBytes)) {
    return core::err("actorRef must contain between 1 and 512 bytes");
  }
  switch (op.kind) {
  case OperationKind::Create:
    if (!op.content || is_blank(*op.content)) {
      return core::err("reminder content is required");
    }
    if (auto checked = check_trigger(op.trigger_at); !checked) {
      return checked;
    }
    // A missing source gets the same error as an unsupported kind.
    return op.source ? validate_source(*op.source) : core::err("unsupported reminder source kind");
  case OperationKind::Edit:
    if (op.content && is_blank(*op.content)) {
      return core::err("reminder content is required");
    }
    if (!op.content && !op.trigger_at) {
      return core::err("edit must change content or triggerAt");
    }
    return op.trigger_at ? check_trigger(op.trigger_at) : core::Status{};
  case OperationKind::Acknowledge:
    // Generations start at 1 and the field defaults to 0, so 0 means no generation was supplied.
    return op.base_schedule_generation == 0 ? core::err("baseScheduleGeneration must be positive")
                                            : core::Status{};
  case OperationKind::Snooze:
    if (op.base_schedule_generation == 0) {
      return core::err("baseScheduleGeneration must be positive");
    }
    return check_trigger(op.trigger_at);
  case OperationKind::Delete:
    return {};
  }
  return {};
}

// A false return leaves reminders and history alone, but a refused acknowledge, snooze or delete
// may still have taken members off the card.
bool apply_optimistic_operation(ReminderAccountState& account, const ReminderOperation& op,
                                const ReminderMap& restore_source, const std::string& now) {
  auto found = account.reminders.find(op.reminder_id);
  Reminder* r = found == account.reminders.end() ? nullptr : &found->second;
  switch (op.kind) {
  case OperationKind::Create:
    if (r != nullptr) {
      return false;
    }
    // The kept record is taken whole, with its generation, acknowledgement and timestamps; the
    // content and trigger in the operation are then not used.
    if (auto kept = restore_source.find(op.reminder_id); kept != restore_source.end()) {
      account.reminders.emplace(op.reminder_id, kept->second);
    } else {
      Reminder created{op.reminder_id,
                       op.content.value_or(""),
                       op.trigger_at.value_or(""),
                       1,
                       std::nullopt,
                       op.source.value_or(ReminderSource{}),
                       now,
                       now};
      // Both an empty optional and false leave the new reminder unacknowledged.
      if (op.acknowledge_on_create == true) {
        created.acknowledged_schedule_generation = 1;
      }
      account.reminders.emplace(op.reminder_id, std::move(created));
    }
    break;
  case OperationKind::Edit:
    if (r == nullptr) {
      return false;
    }
    if (op.content) {
      r->content = *op.content;
    }
    // Compared as text, so the same moment written with "Z" and then "+00:00" counts as
    // rescheduled. An edit of content alone keeps the generation, the acknowledgement and the card
    // member.
    if (op.trigger_at && *op.trigger_at != r->trigger_at) {
      const std::uint64_t generation = r->schedule_generation;
      r->trigger_at = *op.trigger_at;
      r->schedule_generation = next_generation(generation);
      r->acknowledged_schedule_generation.reset();
      remove_members(account.delivery, op.reminder_id, generation);
    }
    r->updated_at = now;
    break;
  case OperationKind::Acknowledge:
    // The operation was meant for a schedule that is gone, say base 1 when the reminder is at 2.
    // The member for generation 1 still leaves the card, while one for generation 2 stays.
    if (r == nullptr || r->schedule_generation != op.base_schedule_generation) {
      remove_members(account.delivery, op.reminder_id, op.base_schedule_generation);
      return false;
    }
    r->acknowledged_schedule_generation = r->schedule_generation;
    r->updated_at = now;
    remove_members(account.delivery, op.reminder_id, r->schedule_generation);
    break;
  case OperationKind::Snooze: {
    if (r == nullptr || r->schedule_generation != op.base_schedule_generation || acknowledged(*r)) {
      remove_members(account.delivery, op.reminder_id, op.base_schedule_generation);
      return false;
    }
    // Saved before the bump, because the card member to remove carries the old number: going from
    // 2 to 3 removes the member at 2.
    const std::uint64_t generation = r->schedule_generation;
    r->trigger_at = op.trigger_at.value_or(r->trigger_at);
    r->schedule_generation = next_generation(generation);
    r->acknowledged_schedule_generation.reset();
    r->updated_at = now;
    remove_members(account.delivery, op.reminder_id, generation);
    break;
  }
  case OperationKind::Delete:
    // Done before the existence check, so members of a reminder the account no longer has are
    // cleared as well.
    remove_all_members(account.delivery, op.reminder_id);
    if (r == nullptr) {
      return false;
    }
    account.reminders.erase(found);
    break;
  }
  // Reached only by operations that were carried out, and after the change, since the record
  // captures the new revision.
  record_change(account, op, now);
  return true;
}

} // namespace zorlan::reminders
