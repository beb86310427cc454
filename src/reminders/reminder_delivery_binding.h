#pragma once

// Binds the commands of the due-time timer, the card's delivery and pet, and the reminder
// tutorial. Each takes the reminders' lock, which a worker may hold across a file write, so all
// run off the main thread and reach windows through it.

#include "core/result.h"
#include "reminders/reminder_commands.h"

namespace zorlan::windows {
class PetWindowHooks;
class MainWindowHooks;
} // namespace zorlan::windows

namespace zorlan::reminders {

// All must outlive the dispatcher.
struct DeliveryCommandServices {
  ReminderServices reminders;
  windows::PetWindowHooks& pet_hooks;
  windows::MainWindowHooks& main_hooks;
};

core::Status bind_reminder_delivery_commands(app::commands::Dispatcher& dispatcher,
                                             DeliveryCommandServices services);

} // namespace zorlan::reminders
