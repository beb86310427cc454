#pragma once

// Putting a visible Ask panel back on the desktop once a display recovery (sleep, wake, screen
// changes) has finished.

#include "ask/ask_context.h"

namespace zorlan::ask {

// On the main thread. Pushes the panel into the first work area it touches; one that lies on
// none comes back unexpanded, at level 3 and its opening size, centred. Then raises it once
// the queued geometry changes have run. Never changes the anchor or the overlays.
void reassert_ask_window_after_display_recovery(const AskContext& ask);

} // namespace zorlan::ask
