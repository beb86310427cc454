#pragma once

// The handler of the desktop's window and system events. Each code becomes the work of
// several subsystems in a fixed order: the heartbeat's sample at the sleep boundary, display
// transitions and recovery, the end of a pet drag, the double-Shift and assistant tutorial
// resets, and wellness's lock state.

#include "windows/display_recovery.h"
#include "windows/pet_drag.h"

#include <cstdint>

namespace zorlan::platform {
class Pointer;
class SystemEventSource;
} // namespace zorlan::platform

namespace zorlan::windows {

class AppHeartbeatPowerBoundary;
class PetWindowHooks;
class WindowEventHooks;

inline constexpr const char* kPlaybackPowerEvent = "pet://playback-power-event";

// What the handler reaches; every object must outlive it.
struct WindowEventServices {
  PetWindowHooks* pet_hooks = nullptr;
  WindowEventHooks* hooks = nullptr;
  AppHeartbeatPowerBoundary* heartbeat = nullptr;
  platform::SystemEventSource* source = nullptr;
  platform::Pointer* pointer = nullptr;
  core::Timers* timers = nullptr; // the recovery's back-off and the wake failsafe
};

class WindowEvents {
public:
  WindowEvents(const app::App& app, app::AppState& state, WindowEventServices services);
  ~WindowEvents();
  WindowEvents(const WindowEvents&) = delete;
  WindowEvents& operator=(const WindowEvents&) = delete;

  // Once per process, after the windows exist: remembers the display topology, makes this the
  // handler the pet drag commands reach, and starts the desktop's event source. A second
  // call, or one while another handler is registered, does nothing.
  void register_window_events();

  // One code, on the main thread; ignored before registration and above 7.
  void handle_window_event(std::uint32_t code);

  // The drag commands' work: enter the drag and start watching for its end.
  core::Status begin_pet_window_drag();
  bool primary_mouse_button_pressed();
  core::Result<double> double_click_interval_ms();
  int drag_start_distance();

  DisplayRecovery& recovery() { return recovery_; }
  PetDragMonitor& drag_monitor() { return drag_monitor_; }

private:
  void on_sleep();
  void on_wake();
  void on_screen_parameters_changed();

  const app::App& app_;
  app::AppState& state_;
  WindowEventServices services_;
  DisplayRecovery recovery_;
  PetDragMonitor drag_monitor_;
  bool registered_ = false;
};

// The handler registered for this process, or null before registration (and after it was
// destroyed).
WindowEvents* registered_window_events();

} // namespace zorlan::windows
