/*
 * Builds the practice reminder from just the tutorial id and trigger time; that one time also
 * fills the created and updated fields.
 */
#include "reminders/reminder_tutorial_record.h"

#include "reminders/reminder_routines.h"

#include <fmt/format.h>

namespace zorlan::reminders {

Reminder practice_reminder(const std::string& tutorial_id, const std::string& trigger_at) {
  Reminder r;
  r.id = deterministic_uuid(fmt::format("reminder-tutorial:{}", tutorial_id));
  r.content = "Take a quick stretch!";
  r.trigger_at = trigger_at;
  r.created_at = trigger_at;
  r.updated_at = trigger_at;
  r.schedule_generation = 1;
  r.source = ReminderSource{"other", "tutorial", std::nullopt};
  return r;
}

} // namespace zorlan::reminders
