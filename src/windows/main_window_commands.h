#pragma once

// The main window's commands: its presentation number, and the two skill commands that present
// it on a skill screen.

#include "core/result.h"

namespace zorlan::app::commands {
class Dispatcher;
} // namespace zorlan::app::commands

namespace zorlan::windows {

class MainWindowHooks;

// `hooks` must outlive the dispatcher.
core::Status bind_main_window_commands(app::commands::Dispatcher& dispatcher,
                                       MainWindowHooks& hooks);

} // namespace zorlan::windows
