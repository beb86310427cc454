#pragma once

#include "core/result.h"

class QWidget;

namespace zorlan::shell {

// Lets every pointer event through a top-level window to whatever lies below it, or takes
// them again, by emptying or resetting the window's X11 input shape. Unlike Qt's
// WindowTransparentForInput flag this never hides or re-maps the window. The choice is kept
// with the widget and applied again whenever its native window is (re)created, so it may be
// made before the window is first shown. Other platforms fall back to Qt's flag. On the GUI
// thread.
core::Status set_x11_input_passthrough(QWidget& window, bool passthrough);

// Whether the widget was asked to let pointer events through.
bool x11_input_passthrough(const QWidget& window);

} // namespace zorlan::shell
