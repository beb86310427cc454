#pragma once

// The tutorial's practice reminder: built from the runtime's tutorial whenever the card needs
// it, never stored.

#include "reminders/reminder_records.h"

#include <string>

namespace zorlan::reminders {

// Its id is derived from the tutorial's, so the same tutorial always shows the same reminder.
Reminder practice_reminder(const std::string& tutorial_id, const std::string& trigger_at);

} // namespace zorlan::reminders
