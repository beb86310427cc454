#pragma once

// Checking an operation and applying it to one account's replica, before the server has seen
// it. The callers hold the reminder runtime's lock and decide what is queued.

#include "core/result.h"
#include "reminders/reminder_records.h"

#include <string>
#include <string_view>

namespace zorlan::reminders {

core::Status validate_operation(const ReminderOperation& op);

// A copy of `account` to change, with room to append to its lists without moving them: an
// account's history grows to tens of thousands of records.
ReminderAccountState copy_for_change(const ReminderAccountState& account);

// Applies `op` to `account`; true when it changed something. A create of a reminder the
// account lacks takes the record from `restore_source` when it is there. `now` is RFC 3339.
bool apply_optimistic_operation(ReminderAccountState& account, const ReminderOperation& op,
                                const ReminderMap& restore_source, const std::string& now);

// What one operation can change in an account, kept to put it back: a change applied in place
// and undone when it cannot be written costs what it touches, not a copy of the whole account.
class OperationUndo {
public:
  OperationUndo(const ReminderAccountState& account, const ReminderOperation& op);
  void restore(ReminderAccountState& account);

private:
  std::string reminder_id_;
  std::optional<Reminder> reminder_;
  ReminderDeliveryState delivery_;
  std::size_t pending_;
  std::size_t records_;
};

// Card members: of one reminder at one generation, or of the reminder at any generation. The
// dismissal time goes with the last member, whether or not anything was removed.
void remove_members(ReminderDeliveryState& delivery, std::string_view reminder_id,
                    std::uint64_t generation);
void remove_all_members(ReminderDeliveryState& delivery, std::string_view reminder_id);

} // namespace zorlan::reminders
