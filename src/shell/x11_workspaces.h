#pragma once

#include "core/result.h"

class QWidget;

namespace zorlan::shell {

// Shows a top-level window on every workspace, or on the current one only, through the
// desktop's EWMH hints. On the GUI thread; fails when the display is not an X11 one.
core::Status set_x11_all_workspaces(QWidget& window, bool everywhere);

// Whether the window's workspace hint is "every workspace" or the one shown now. A window
// without the hint (no window manager has placed it) counts as shown. On the GUI thread.
bool x11_on_current_workspace(QWidget& window);

} // namespace zorlan::shell
