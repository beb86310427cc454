#pragma once

// The assistant tutorial's progress commands.

#include "core/result.h"

namespace zorlan::app::commands {
class Dispatcher;
}

namespace zorlan::skills::assistant_tutorial {

core::Status bind_tutorial_commands(app::commands::Dispatcher& dispatcher);

} // namespace zorlan::skills::assistant_tutorial
