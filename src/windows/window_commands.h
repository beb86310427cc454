#pragma once

// The pet and main window commands the pages call.

#include "core/result.h"

namespace zorlan::app::commands {
class Dispatcher;
} // namespace zorlan::app::commands

namespace zorlan::windows {

class PetWindowHooks;

// `hooks` must outlive the dispatcher.
core::Status bind_window_commands(app::commands::Dispatcher& dispatcher, PetWindowHooks& hooks);

} // namespace zorlan::windows
