#pragma once

// The Ask commands the pages call.

#include "core/result.h"

namespace zorlan::app::commands {
class Dispatcher;
}

namespace zorlan::platform {
class KeyMonitor;
class WindowEdgeResize;
} // namespace zorlan::platform

namespace zorlan::windows {
class MainWindowHooks;
class PetWindowHooks;
} // namespace zorlan::windows

namespace zorlan::ask {

class ReminderCapability;
struct AskWindowState;

// All must outlive the dispatcher.
struct AskCommandServices {
  ReminderCapability& reminders;
  platform::KeyMonitor& keys;
  AskWindowState& ask;
  windows::PetWindowHooks& pet_hooks;
  windows::MainWindowHooks& main_hooks;
  platform::WindowEdgeResize& edge_resize;
};

core::Status bind_ask_commands(app::commands::Dispatcher& dispatcher, AskCommandServices services);

} // namespace zorlan::ask
