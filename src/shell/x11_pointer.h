#pragma once

// What the X server knows of the pointer beyond Qt: whether the primary button is down
// anywhere on the desktop.

#include <optional>

namespace zorlan::shell {

// The primary button's state over the whole screen; none when the display is not an X11 one.
// On the GUI thread.
std::optional<bool> x11_primary_button_pressed();

} // namespace zorlan::shell
