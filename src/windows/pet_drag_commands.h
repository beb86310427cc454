#pragma once

// The pet drag commands and the two pointer queries the pet page uses.

#include "core/result.h"

namespace zorlan::app::commands {
class Dispatcher;
} // namespace zorlan::app::commands

namespace zorlan::windows {

inline constexpr const char* kPetDragMonitorUnavailable = "pet drag monitor is not available";

// The commands reach the registered window-event handler; before it is registered a drag is
// refused (nothing could end it), the button reads as up and the interval as unavailable.
core::Status bind_pet_drag_commands(app::commands::Dispatcher& dispatcher);

} // namespace zorlan::windows
