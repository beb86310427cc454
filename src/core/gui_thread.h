#pragma once

// Which thread owns the windows (Qt's GUI thread, or a test's stand-in for it): code that would
// otherwise wait for the disk asks, so that thread never does.

namespace zorlan::core {

// Called once on that thread.
void mark_gui_thread();
bool on_gui_thread();

} // namespace zorlan::core
