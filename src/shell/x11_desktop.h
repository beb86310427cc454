#pragma once

// What the X11 desktop offers top-level windows beyond Qt: whether a compositing manager
// draws translucent windows, stacking one window right next to another, and where the server
// has a window now. On the GUI thread.

#include "core/result.h"
#include "platform/geometry.h"
#include "platform/window_system.h"

#include <optional>

class QWidget;

namespace zorlan::shell {

// Whether a compositing manager runs on the default screen (it owns _NET_WM_CM_S<screen>).
// Without one, the transparent parts of a translucent window are drawn black. False when the
// display is not an X11 one.
bool x11_compositing_manager_running();

// Whether the compositor blurs behind the windows that ask for it: it announces the property
// _KDE_NET_WM_BLUR_BEHIND_REGION on the root window. False when the display is not an X11 one.
bool x11_blur_behind_announced();

// Asks the compositor to blur behind the whole window (an empty region), or withdraws that.
core::Status x11_set_blur_behind(QWidget& window, bool on);

// Stacks `window` directly above or below `sibling`, both top-level windows, asking the window
// manager when one runs.
core::Status x11_restack(QWidget& window, QWidget& sibling, bool above);

// Puts the window at `level` through its EWMH state (above the ordinary windows or not) and, for
// the highest level, raises it over the other windows on top. Unlike a change of Qt's window
// flags, this never unmaps a shown window.
core::Status x11_set_window_level(QWidget& window, platform::WindowLevel level);

// The top-left of the window's content on the screen, in the server's pixels, as the server has
// it now (Qt hears of a window manager's moves only when the manager tells). None when the
// display is not an X11 one.
std::optional<platform::PhysicalPosition> x11_content_origin(QWidget& window);

} // namespace zorlan::shell
