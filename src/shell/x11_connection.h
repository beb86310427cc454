#pragma once

// The Xlib connections: Qt's own, which its windows live on, and the process's own beside it
// for what Qt does not speak: one for queries (the idle time, the frontmost window, the skill
// cursor) and one for raw key events. Each of ours is opened on first use and kept for the
// process.

struct _XDisplay;

namespace zorlan::shell {

// Qt's connection; null when the application does not run on X11.
_XDisplay* x11_qt_display();

// Null when no X server can be reached.
_XDisplay* x11_private_display();

// The key monitor's own connection, read on the GUI thread when its socket has data. A round
// trip on a shared connection (the idle time, the frontmost window) would read key events into
// Xlib's queue, where no socket notification ever announces them.
_XDisplay* x11_key_display();

} // namespace zorlan::shell
