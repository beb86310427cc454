#pragma once

// Turning a due moment into the card's group: every occurrence due in that UTC minute, added
// to the card or replacing an older minute's group, with a ten-minute dismissal deadline.

#include "reminders/reminder_records.h"
#include "reminders/reminder_routines.h"

#include <cstdint>

namespace zorlan::reminders {

// The UTC minute of an instant, rounding towards the earlier minute also before 1970.
std::int64_t utc_minute(Instant at);

// Adds the occurrences of `due`'s minute that fell due between `due` and `delivered` (both
// included) to the card; true when any were found (the account is untouched otherwise).
bool present_scheduled_group(ReminderAccountState& account, Instant due, Instant delivered);

} // namespace zorlan::reminders
