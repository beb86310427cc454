#pragma once

// The active window of an X11 desktop as the window manager names it, with its type, state,
// opacity and frame, for the reminder card's placement. On the process's own Xlib connection,
// on the GUI thread only.

#include "platform/frontmost_window.h"

namespace zorlan::shell {

// Not found without an X11 display (a Wayland session), without a window manager that names
// an active window, or when the active window does not count.
platform::FrontmostWindowBounds x11_frontmost_window_bounds();

} // namespace zorlan::shell
