#pragma once

// What the window-event handler and the display recovery need from subsystems beside the pet
// window: the usage heartbeat, the double-Shift shortcut, the assistant tutorial, wellness,
// the main window's remembered place and the Ask window. The shell passes objects that reach
// them; the Unbuilt classes stand in for the subsystems this build does not have yet.

#include "core/result.h"

#include <cstdint>

namespace zorlan::windows {

// The lock and sleep changes wellness follows.
enum class WellnessLifecycleChange : std::uint8_t {
  Locked = 0,
  DisplaysAsleep = 1,
  Unlocked = 2,
  DisplaysAwake = 3,
};

// The usage heartbeat's sample at the machine's sleep boundary.
class AppHeartbeatPowerBoundary {
public:
  virtual ~AppHeartbeatPowerBoundary() = default;
  // `will_sleep`: close the running sample and stop the mark; else restart the mark.
  virtual void record_app_heartbeat_power_boundary(bool will_sleep) = 0;
};

class UnbuiltAppHeartbeatPowerBoundary final : public AppHeartbeatPowerBoundary {
public:
  // No heartbeat recorder exists yet, so there is no sample to close or mark to restart.
  void record_app_heartbeat_power_boundary(bool) override {}
};

class WindowEventHooks {
public:
  virtual ~WindowEventHooks() = default;
  // Forgets a half-recognised double press of Shift.
  virtual void reset_double_shift_detector() = 0;
  // Ends a running assistant tutorial as interrupted.
  virtual void interrupt_assistant_tutorial() = 0;
  // Wellness's lock and sleep state, and the playback power event that follows from it.
  virtual void update_wellness_system_state(WellnessLifecycleChange change) = 0;
  // Puts the main window back on its saved place: true when it is there.
  virtual core::Result<bool> restore_main_window_after_display_change() = 0;
  // Runs the main window's restore that waited for the recovery to end, if one waits.
  virtual void schedule_pending_main_window_geometry_restore() = 0;
  // On the main thread: places a visible Ask window beside the pet again.
  virtual void reassert_ask_window_after_display_recovery() = 0;
};

class UnbuiltWindowEventHooks final : public WindowEventHooks {
public:
  // No double-Shift shortcut exists yet.
  void reset_double_shift_detector() override {}
  // No assistant tutorial runs in this build yet.
  void interrupt_assistant_tutorial() override {}
  // No wellness subsystem follows the lock and sleep state yet.
  void update_wellness_system_state(WellnessLifecycleChange) override {}
  // No main window place is restored yet, so the main window never holds a recovery back.
  core::Result<bool> restore_main_window_after_display_change() override { return true; }
  // Nothing of the main window waits for a recovery yet.
  void schedule_pending_main_window_geometry_restore() override {}
  // The Ask window is not anchored beside the pet yet.
  void reassert_ask_window_after_display_recovery() override {}
};

} // namespace zorlan::windows
