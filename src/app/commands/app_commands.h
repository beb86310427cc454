#pragma once

#include "core/result.h"

namespace zorlan::app::commands {

class Dispatcher;

// Binds the settings, locale, link and diagnostics commands, and registers the readers of
// the records they take.
core::Status bind_app_commands(Dispatcher& dispatcher);

} // namespace zorlan::app::commands
