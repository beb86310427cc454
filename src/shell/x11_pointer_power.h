#pragma once

// Two facts the X server knows beyond Qt: where the pointer is and whether the primary button
// is down anywhere on the desktop, and whether the display is powered on.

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

// False while the display is in a power-saving state; none when the display is not an X11 one
// or the server does no power management. From any thread: it uses a connection of its own.
std::optional<bool> x11_display_powered_on();

} // namespace zorlan::shell
