#pragma once

// The Ask commands the pages call.

#include "core/result.h"

namespace zorlan::app::commands {
class Dispatcher;
}

namespace zorlan::platform {
class KeyMonitor;
}

namespace zorlan::ask {

class ReminderCapability;

// All must outlive the dispatcher.
struct AskCommandServices {
  ReminderCapability& reminders;
  platform::KeyMonitor& keys;
};

core::Status bind_ask_commands(app::commands::Dispatcher& dispatcher, AskCommandServices services);

} // namespace zorlan::ask
