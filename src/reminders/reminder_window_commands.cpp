#include "reminders/reminder_window_commands.h"

#include "app/commands/dispatcher.h"
#include "reminders/reminder_card_window.h"

namespace zorlan::reminders {

core::Status bind_reminder_window_commands(app::commands::Dispatcher& dispatcher,
                                           ReminderCardWindow& window) {
  // Synchronous: it runs on the main thread, which owns the window.
  return dispatcher.bind("resize_reminder_window", [&window](app::commands::Call& call) {
    auto resized = window.resize(call.number(0));
    return resized ? app::commands::resolve_null() : app::commands::reject(resized.error());
  });
}

} // namespace zorlan::reminders
