#pragma once

// The pet window's read-only diagnostics: its display state, the playback conditions, the
// composition query and the surface geometry probe.
//
// The three surface evidence commands are not bound here: they need an image of the pet panel
// alone, taken from the window server (RGBA, premultiplied, top row first) with its frame and
// whether it is on the workspace the user sees, and the desktop shell offers no such grab yet.
// The counting and the answers they share are in pet_surface_evidence.h.

#include "core/result.h"

namespace zorlan::app::commands {
class Dispatcher;
} // namespace zorlan::app::commands

namespace zorlan::windows {

core::Status bind_pet_surface_commands(app::commands::Dispatcher& dispatcher);

} // namespace zorlan::windows
