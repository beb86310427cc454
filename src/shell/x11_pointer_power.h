#pragma once

// Two facts the X server knows beyond Qt: whether the primary button is down anywhere on the
// desktop, and whether the display is powered on.

#include <optional>

namespace zorlan::shell {

// The primary button's state over the whole screen; none when the display is not an X11 one.
// On the GUI thread.
std::optional<bool> x11_primary_button_pressed();

// False while the display is in a power-saving state; none when the display is not an X11 one
// or the server does no power management. From any thread: it uses a connection of its own.
std::optional<bool> x11_display_powered_on();

} // namespace zorlan::shell
