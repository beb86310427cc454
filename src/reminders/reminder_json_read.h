#pragma once

// Readers of the reminder records: the state file from its text (errors carry the line and
// column), the records that arrive as command arguments from parsed values. Each throws
// core::json::ReadError at the first fault; the whole input is then refused.

#include "core/json.h"
#include "core/result.h"
#include "reminders/reminder_records.h"

#include <string_view>

namespace zorlan::reminders {

core::Result<ReminderStateFile, core::json::Error> read_state_file_text(std::string_view text);

ReminderStateFile read_state_file(const core::json::Value& v);
ReminderAccountState read_account_state(const core::json::Value& v);
Reminder read_reminder(const core::json::Value& v);
ReminderSource read_source(const core::json::Value& v);
ReminderRevision read_revision(const core::json::Value& v);
ReminderDeliveryState read_delivery_state(const core::json::Value& v);
ReminderDeliveryMember read_delivery_member(const core::json::Value& v);
TutorialHandoff read_tutorial_handoff(const core::json::Value& v);
ReminderOperation read_operation(const core::json::Value& v);
ReminderModificationActor read_actor(const core::json::Value& v);
ReminderModificationRecord read_modification_record(const core::json::Value& v);
ReminderOperationResult read_operation_result(const core::json::Value& v);
ReminderSnapshotResponse read_snapshot(const core::json::Value& v);

} // namespace zorlan::reminders
