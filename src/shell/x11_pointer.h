#pragma once

// What the X server knows of the pointer beyond Qt: where it is and whether the primary button
// is down anywhere on the desktop.

#include "platform/geometry.h"

#include <optional>

namespace zorlan::shell {

struct X11PointerState {
  platform::PhysicalPosition position; // on the root window, in the server's pixels
  bool primary_button_pressed = false;
};

// The pointer over the whole screen; none when the display is not an X11 one. On the GUI
// thread.
std::optional<X11PointerState> x11_pointer_state();

} // namespace zorlan::shell
