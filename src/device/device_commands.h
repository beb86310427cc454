#pragma once

// Binds the file tools and the commands that show and change the user's grants.

#include "app/commands/dispatcher.h"
#include "core/result.h"

namespace zorlan::device {

core::Status bind_device_commands(app::commands::Dispatcher& dispatcher);

} // namespace zorlan::device
