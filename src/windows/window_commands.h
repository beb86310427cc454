#pragma once

// The pet and main window commands the pages call.

#include "core/result.h"

namespace zorlan::app::commands {
class Dispatcher;
} // namespace zorlan::app::commands

namespace zorlan::windows {

class MainWindowHooks;
class PetWindowHooks;

// Both hooks must outlive the dispatcher. `main_hooks` answers for the assistant tutorial and the
// skill tutorial's geometry; without it, no tutorial exists.
core::Status bind_window_commands(app::commands::Dispatcher& dispatcher, PetWindowHooks& hooks);
core::Status bind_window_commands(app::commands::Dispatcher& dispatcher, PetWindowHooks& hooks,
                                  MainWindowHooks& main_hooks);

} // namespace zorlan::windows
