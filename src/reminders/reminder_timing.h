#pragma once

// When the active account's next reminder falls due, and the small record the pages read to
// know it: the pet holds back a wellness invitation while a card is up or one is near.

#include "reminders/reminder_routines.h"
#include "reminders/reminder_runtime.h"

#include <optional>
#include <string>

namespace zorlan::reminders {

struct DueTime {
  Instant at;
  std::string text; // the reminder's own trigger text, offset and all
};

// The earliest due time of the active account strictly after `after`; acknowledged occurrences,
// occurrences already on the card and unreadable due times never count.
std::optional<DueTime> next_future_trigger(const ReminderRuntime& runtime, Instant after);

struct ReminderTimingState {
  std::optional<std::string> next_trigger_at;
  bool delivery_visible = false;
  friend bool operator==(const ReminderTimingState&, const ReminderTimingState&) = default;
};

// The caller holds the runtime's lock.
ReminderTimingState timing_state(const ReminderRuntime& runtime, Instant now);
std::string timing_state_json(const ReminderTimingState& timing);

} // namespace zorlan::reminders
