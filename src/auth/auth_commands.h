#pragma once

#include "auth/build_settings.h"
#include "core/result.h"

namespace zorlan::app::commands {
class Dispatcher;
}

namespace zorlan::auth {

// Binds the sign-in commands and the account purge, and registers the readers of the three
// sign-in configuration records. The second form takes other endpoints (tests).
core::Status bind_auth_commands(app::commands::Dispatcher& dispatcher);
core::Status bind_auth_commands(app::commands::Dispatcher& dispatcher, AuthBuildSettings settings);

} // namespace zorlan::auth
