#pragma once

// Checking an operation and applying it to one account's replica, before the server has seen
// it. The callers hold the reminder runtime's lock and decide what is queued.

#include "core/result.h"
#include "reminders/reminder_records.h"

#include <string>
#include <string_view>

namespace zorlan::reminders {

core::Status validate_operation(const ReminderOperation& op);

// Applies `op` to `account`; true when it changed something. A create of a reminder the
// account lacks takes the record from `restore_source` when it is there. `now` is RFC 3339.
bool apply_optimistic_operation(ReminderAccountState& account, const ReminderOperation& op,
                                const ReminderMap& restore_source, const std::string& now);

// Card members: of one reminder at one generation, or of the reminder at any generation. The
// dismissal time goes with the last member, whether or not anything was removed.
void remove_members(ReminderDeliveryState& delivery, std::string_view reminder_id,
                    std::uint64_t generation);
void remove_all_members(ReminderDeliveryState& delivery, std::string_view reminder_id);

} // namespace zorlan::reminders
