#pragma once

#include "auth/build_settings.h"
#include "core/result.h"

#include <functional>

namespace zorlan::app::commands {
class Dispatcher;
}

namespace zorlan::auth {

// Brings the main window forward once the browser came back to a sign-in the main window
// started. Called on the sign-in's waiting thread, so it must not wait for the main thread.
using MainWindowForward = std::function<void()>;

// Binds the sign-in commands and the account purge, and registers the readers of the three
// sign-in configuration records. The second form takes other endpoints (tests).
core::Status bind_auth_commands(app::commands::Dispatcher& dispatcher,
                                MainWindowForward main_window_forward);
core::Status bind_auth_commands(app::commands::Dispatcher& dispatcher, AuthBuildSettings settings,
                                MainWindowForward main_window_forward = {});

} // namespace zorlan::auth
