#pragma once

// Binds the commands that keep the account's asset paths in line with the folders
// (reconciliation, invalidation after a media error) and open a cached file on the desktop.

#include "core/result.h"

#include <functional>

namespace zorlan::app {
class App;
}

namespace zorlan::app::commands {

class Dispatcher;

// `sync_pet_window_visibility` re-decides the pet window's visibility after a reconciliation
// recovered the active pet; empty: nothing is re-decided.
core::Status
bind_pet_asset_path_commands(Dispatcher& dispatcher,
                             std::function<core::Status(App&)> sync_pet_window_visibility);

} // namespace zorlan::app::commands
