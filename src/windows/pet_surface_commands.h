#pragma once

// The pet window's read-only diagnostics: its display state, the playback conditions, the
// composition query and the surface geometry probe.
// The surface evidence taken before a snapshot lease ends is bound with the lease commands
// (pet_snapshot_commands.h).

#include "core/result.h"

namespace zorlan::app::commands {
class Dispatcher;
} // namespace zorlan::app::commands

namespace zorlan::windows {

core::Status bind_pet_surface_commands(app::commands::Dispatcher& dispatcher);

} // namespace zorlan::windows
