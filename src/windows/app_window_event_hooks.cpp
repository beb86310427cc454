/*
 * Forwards window events to the main window's geometry code and to the optional skill callbacks,
 * where an empty callback is skipped.
 */
#include "windows/app_window_event_hooks.h"

#include "app/app.h"
#include "app/app_state.h"
#include "windows/main_window_geometry.h"

namespace zorlan::windows {

void AppWindowEventHooks::reset_double_shift_detector() {
  if (skills_.reset_double_shift_detector) {
    skills_.reset_double_shift_detector();
  }
}

void AppWindowEventHooks::interrupt_assistant_tutorial() {
  if (skills_.interrupt_assistant_tutorial) {
    skills_.interrupt_assistant_tutorial();
  }
}

core::Result<bool> AppWindowEventHooks::restore_main_window_after_display_change() {
  // Unqualified, the name would find this member instead of the free function.
  return windows::restore_main_window_after_display_change(app_, state_);
}

void AppWindowEventHooks::schedule_pending_main_window_geometry_restore() {
  // Without a restore in progress there is nothing pending to schedule.
  if (state_.main_window_restore_in_progress.load()) {
    schedule_main_window_geometry(app_, state_, MainWindowGeometryKind::PendingRestore);
  }
}

} // namespace zorlan::windows
