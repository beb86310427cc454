#pragma once

// Binds the card window's own command: the card's page sizes its window.

#include "core/result.h"

namespace zorlan::app::commands {
class Dispatcher;
}

namespace zorlan::reminders {

class ReminderCardWindow;

// `window` must outlive the dispatcher.
core::Status bind_reminder_window_commands(app::commands::Dispatcher& dispatcher,
                                           ReminderCardWindow& window);

} // namespace zorlan::reminders
