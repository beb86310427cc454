#pragma once

// The pet drag commands and the pointer queries the pet page uses.

#include "core/result.h"

namespace zorlan::app::commands {
class Dispatcher;
} // namespace zorlan::app::commands

namespace zorlan::windows {

inline constexpr const char* kPetDragMonitorUnavailable = "pet drag monitor is not available";
inline constexpr const char* kDragStartDistanceUnavailable = "Drag start distance is unavailable";

// The commands reach the registered window-event handler; before it is registered a drag is
// refused (nothing could end it), the button reads as up and the interval and the drag
// distance as unavailable.
core::Status bind_pet_drag_commands(app::commands::Dispatcher& dispatcher);

} // namespace zorlan::windows
