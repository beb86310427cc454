#pragma once

// The process's own Xlib connection beside Qt's: for what Qt does not speak (raw key events,
// the frontmost window, the skill cursor). Opened on first use and kept for the process; used
// on the GUI thread only, where its events are read.

struct _XDisplay;

namespace zorlan::shell {

// Null when no X server can be reached.
_XDisplay* x11_private_display();

} // namespace zorlan::shell
