#pragma once

// The process's own Xlib connections beside Qt's, for what Qt does not speak: one for queries
// (the idle time, the frontmost window, the skill cursor) and one for raw key events. Each is
// opened on first use and kept for the process.

struct _XDisplay;

namespace zorlan::shell {

// Null when no X server can be reached.
_XDisplay* x11_private_display();

// The key monitor's own connection, read on the GUI thread when its socket has data. A round
// trip on a shared connection (the idle time, the frontmost window) would read key events into
// Xlib's queue, where no socket notification ever announces them.
_XDisplay* x11_key_display();

} // namespace zorlan::shell
