#pragma once

// Writers of the reminder records: the state file's pretty form, and the compact form of the
// same records (same keys, same order, nulls written) that the commands answer with.

#include "core/json_writer.h"
#include "reminders/reminder_records.h"

#include <string>

namespace zorlan::reminders {

// The bytes of "reminders-state.json": two-space indent, no final line feed, `queued` left out.
std::string state_file_text(const ReminderStateFile& file);
// The same bytes for `file` with the account `account_id` replaced by (or added as) `account`,
// so a change to one account need not copy the others.
std::string state_file_text(const ReminderStateFile& file, const std::string& account_id,
                            const ReminderAccountState& account);
std::string account_state_json(const ReminderAccountState& state);
std::string operation_json(const ReminderOperation& op);

void write_account_state(core::json::Writer& w, const ReminderAccountState& state);
void write_reminder(core::json::Writer& w, const Reminder& reminder);
void write_modification_record(core::json::Writer& w, const ReminderModificationRecord& record);
void write_operation(core::json::Writer& w, const ReminderOperation& op);

} // namespace zorlan::reminders
